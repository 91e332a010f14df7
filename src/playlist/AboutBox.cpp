/*
 * Builds a fixed-size dialog from its resource table, creating a widget for each row and making
 * every push button close the box as accepted.
 */
#include "playlist/AboutBox.h"

#include "platform/res/Resources.h"
#include "widgets/DialogControls.h"

#include <QLabel>
#include <QPushButton>

CAboutBox::CAboutBox(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    const SDialogTemplate dialog = LoadDialogTemplate(kResourceId);
    setWindowTitle(QString::fromStdString(dialog.m_title));
    setFont(DialogFont());
    // The table is in dialog units: a width of 150 becomes 300 pixels.
    setFixedSize(dialog.m_width * kDialogUnitPixels, dialog.m_height * kDialogUnitPixels);
    for (const SDialogControl &c : dialog.m_controls) {
        QWidget *widget = MakeDialogControl(c, this);
        // A picture with no bitmap of its own is the application's icon, the one the menu and the windows show.
        auto *picture = qobject_cast<QLabel *>(widget);
        // The pixel ratio is passed so that the icon is drawn sharply on a scaled screen.
        if (picture && c.m_kind == SDialogControl::Kind::Bitmap && c.m_bitmapId == 0)
            picture->setPixmap(LoadApplicationIcon().pixmap(picture->size(), devicePixelRatio()));
        if (auto *button = qobject_cast<QPushButton *>(widget)) {
            connect(button, &QPushButton::clicked, this, &QDialog::accept);
            // With several buttons, the last in the table would keep the focus.
            button->setFocus();
        }
    }
}
