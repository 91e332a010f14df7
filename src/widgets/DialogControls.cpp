/*
 * Maps one entry of a dialog table to a Qt widget: the kind picks the class and its settings, then
 * shared code at the end sets place and name. Positions are table units times kDialogUnitPixels.
 * The name built from the id is the link by which a window finds the widget later.
 */
#include "widgets/DialogControls.h"

#include "platform/res/Resources.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

QRect DialogControlRect(const SDialogControl &c)
{
    return QRect(c.m_x * kDialogUnitPixels, c.m_y * kDialogUnitPixels, c.m_width * kDialogUnitPixels,
                 c.m_height * kDialogUnitPixels);
}

// Copies the application's font and changes only the size, so the family follows the desktop.
QFont DialogFont(int points)
{
    QFont font = QApplication::font();
    font.setPointSize(points);
    return font;
}

QString DialogControlName(int id)
{
    return QStringLiteral("c%1").arg(id);
}

QWidget *MakeDialogControl(const SDialogControl &c, QWidget *parent)
{
    const QString text = QString::fromStdString(c.m_text);
    QWidget *widget = nullptr;
    switch (c.m_kind) {
    case SDialogControl::Kind::Label:
    case SDialogControl::Kind::Text: {
        auto *label = new QLabel(text, parent);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        widget = label;
        break;
    }
    case SDialogControl::Kind::Bitmap: {
        auto *label = new QLabel(parent);
        label->setPixmap(LoadResourceBitmap(c.m_bitmapId));
        widget = label;
        break;
    }
    case SDialogControl::Kind::Button:
    case SDialogControl::Kind::DefButton: {
        auto *button = new QPushButton(text, parent);
        button->setDefault(c.m_kind == SDialogControl::Kind::DefButton);
        // In a QDialog push buttons are auto-default unless told otherwise, and Enter would then
        // press whichever has the focus; only DefButton keeps that.
        button->setAutoDefault(c.m_kind == SDialogControl::Kind::DefButton);
        widget = button;
        break;
    }
    case SDialogControl::Kind::Edit:
        widget = new QLineEdit(text, parent);
        break;
    case SDialogControl::Kind::Memo: {
        auto *memo = new QPlainTextEdit(text, parent);
        memo->setReadOnly(true);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        widget = memo;
        break;
    }
    case SDialogControl::Kind::Combo: {
        auto *combo = new QComboBox(parent);
        combo->setEditable(true);
        // An editable combo box would otherwise add the typed text to its list on Enter.
        combo->setInsertPolicy(QComboBox::NoInsert);
        widget = combo;
        break;
    }
    // Returns before the shared code below, which dereferences widget.
    case SDialogControl::Kind::Hidden:
    case SDialogControl::Kind::ListBox:
        return nullptr;
    }
    // Both sides of the cap are in pixels: a Combo 60 units high becomes 14 units, one of 12 stays
    // 12.
    QRect rect = DialogControlRect(c);
    // A drop-down's table height includes its open list; closed it is one line.
    if (c.m_kind == SDialogControl::Kind::Combo)
        rect.setHeight(std::min(rect.height(), 14 * kDialogUnitPixels));
    widget->setGeometry(rect);
    // Controls with id 0 or less stay unnamed, so a search by name can't confuse them.
    if (c.m_id > 0)
        widget->setObjectName(DialogControlName(c.m_id));
    return widget;
}
