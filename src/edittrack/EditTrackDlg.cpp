#include "edittrack/EditTrackDlg.h"

#include "platform/res/Resources.h"
#include "trackinfo/GenreNames.h"
#include "widgets/DialogControls.h"
#include "widgets/DisplayText.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace
{

// A genre drop-down that shows the track's genre and cannot be changed: its
// text can be selected, its list does not open.
class CFixedCombo : public QComboBox
{
  public:
    using QComboBox::QComboBox;
    void showPopup() override {}

  protected:
    void wheelEvent(QWheelEvent *event) override { event->ignore(); }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Copying and moving within the text stay; nothing that changes the pick.
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_F4:
            event->ignore();
            return;
        default:
            if (event->modifiers() & Qt::AltModifier) {
                event->ignore();
                return;
            }
            QComboBox::keyPressEvent(event);
        }
    }
};

// The report's lines end with CR LF.
QString ReportText(const std::string &report)
{
    QString text = DisplayText(report);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

} // namespace

CEditTrackDlg::CEditTrackDlg(const CTrackInfo &info, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    const SDialogTemplate dialog = LoadDialogTemplate(kResourceId);
    setWindowTitle(QString::fromStdString(dialog.m_title));
    // A size smaller than the other windows', so that the labels fit their places.
    setFont(DialogFont(kFontPoints));
    setFixedSize(dialog.m_width * kDialogUnitPixels, dialog.m_height * kDialogUnitPixels);
    // Each label names the field after it in the table; as the field's buddy it is read out with the field.
    QLabel *label = nullptr;
    for (const SDialogControl &c : dialog.m_controls) {
        if (c.m_kind == SDialogControl::Kind::Combo) {
            m_genreCombo = new CFixedCombo(this);
            m_genreCombo->setEditable(true);
            QRect rect = DialogControlRect(c);
            rect.setHeight(std::min(rect.height(), 14 * kDialogUnitPixels));
            m_genreCombo->setGeometry(rect);
            m_genreCombo->setObjectName(DialogControlName(c.m_id));
            m_genreCombo->lineEdit()->setReadOnly(true);
            if (label)
                label->setBuddy(m_genreCombo);
            label = nullptr;
            continue;
        }
        QWidget *widget = MakeDialogControl(c, this);
        if (label)
            label->setBuddy(widget);
        label = c.m_kind == SDialogControl::Kind::Label ? qobject_cast<QLabel *>(widget) : nullptr;
        if (auto *edit = qobject_cast<QLineEdit *>(widget))
            edit->setReadOnly(true);
        if (auto *button = qobject_cast<QPushButton *>(widget))
            connect(button, &QPushButton::clicked, this, &QDialog::reject); // "Ok" keeps nothing
    }
    if (!m_genreCombo) // the table is built in; this only keeps a broken one from crashing
        m_genreCombo = new CFixedCombo(this);
    OnInitDialog(info);
    AddHints(info);
}

CEditTrackDlg::CEditTrackDlg(const CTrackInfo &info, const STrackDescription &description, QWidget *parent)
    : CEditTrackDlg(info, parent)
{
    // Another format's fields are its own tag's, whole (a genre the list lacks included); nothing to mark.
    if (!description.format.empty())
        ShowDescription(description, false);
    else if (description.hasId3v2 && !description.hasId3v1)
        ShowDescription(description, true);
}

// The report's lines are the tools' too and stay as they are; its numbers are said in words where the pointer
// rests on it.
void CEditTrackDlg::AddHints(const CTrackInfo &info)
{
    if (auto *report = findChild<QPlainTextEdit *>(DialogControlName(kReport)); report && !info.m_infoSummary.empty())
        report->setToolTip(QString::fromUtf8(info.m_infoSummary));
}

// The ID3v2 tag's fields in place of the empty ID3v1 ones, and the mark that says so. The mark sits in the free
// corner between the report and Ok, so no field gives up room to it (inside the title field it hid the end of
// short titles).
void CEditTrackDlg::ShowDescription(const STrackDescription &description, bool markFromId3v2)
{
    const auto set = [this](int id, const std::string &text) {
        if (auto *edit = findChild<QLineEdit *>(DialogControlName(id))) {
            edit->setText(QString::fromUtf8(text));
            edit->setCursorPosition(0);
        }
    };
    set(kTitle, description.title);
    set(kArtist, description.artist);
    set(kAlbum, description.album);
    set(kComment, description.comment);
    set(kYear, description.year > 0 ? std::to_string(description.year) : std::string());
    set(kTrack, std::to_string(description.trackNumber));
    const QString genre = QString::fromUtf8(description.genre);
    const int item = genre.isEmpty() ? 0 : m_genreCombo->findText(genre, Qt::MatchFixedString);
    if (item >= 0) {
        m_genreCombo->setCurrentIndex(item);
    } else {
        m_genreCombo->setCurrentIndex(0);
        m_genreCombo->setEditText(genre); // a genre of ID3v2's own, not in the list
    }
    m_genreCombo->lineEdit()->setCursorPosition(0);

    auto *title = findChild<QLineEdit *>(DialogControlName(kTitle));
    auto *report = findChild<QPlainTextEdit *>(DialogControlName(kReport));
    auto *ok = findChild<QPushButton *>(DialogControlName(kOk));
    if (!title || !report || !ok || !markFromId3v2)
        return;
    m_fromId3v2 = new QLabel(tr("(from ID3v2)"), title->parentWidget());
    m_fromId3v2->setObjectName(QStringLiteral("fromId3v2"));
    m_fromId3v2->setToolTip(tr("The file has no ID3v1 tag: these fields are its ID3v2 tag's"));
    m_fromId3v2->setForegroundRole(QPalette::PlaceholderText);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() - 1);
    m_fromId3v2->setFont(small);
    m_fromId3v2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_fromId3v2->setWordWrap(true); // a wide font takes two lines rather than the Ok button's room
    const QRect room(report->geometry().left(), ok->geometry().top(),
                     ok->geometry().left() - report->geometry().left() - 2, ok->geometry().height());
    m_fromId3v2->setGeometry(room);
    m_fromId3v2->show();
}

void CEditTrackDlg::OnInitDialog(const CTrackInfo &info)
{
    m_genreCombo->addItem(QString());
    for (int i = 0; i < kGenreCount; ++i)
        m_genreCombo->addItem(QString::fromLatin1(kGenreNames[i]));
    m_genreCombo->setCurrentIndex(
        info.m_infoGenreItem >= 0 && info.m_infoGenreItem <= kGenreCount ? info.m_infoGenreItem : 0);
    m_genreCombo->lineEdit()->setCursorPosition(0); // a long name shows its start
    const std::pair<int, const std::string *> fields[] = {
        {kTitle, &info.m_infoTitle},     {kAlbum, &info.m_infoAlbum}, {kArtist, &info.m_infoArtist},
        {kComment, &info.m_infoComment}, {kYear, &info.m_infoYear},   {kTrack, &info.m_infoTrack},
    };
    for (const auto &[id, text] : fields) {
        if (auto *edit = findChild<QLineEdit *>(DialogControlName(id))) {
            edit->setText(DisplayText(*text));
            edit->setCursorPosition(0);
        }
    }
    if (auto *report = findChild<QPlainTextEdit *>(DialogControlName(kReport)))
        report->setPlainText(ReportText(info.m_infoReport));
    if (auto *ok = findChild<QPushButton *>(DialogControlName(kOk)))
        ok->setFocus();
}

QString CEditTrackDlg::FieldText(int id) const
{
    if (id == kGenre)
        return m_genreCombo->currentText();
    if (auto *edit = findChild<QLineEdit *>(DialogControlName(id)))
        return edit->text();
    if (auto *report = findChild<QPlainTextEdit *>(DialogControlName(id)))
        return report->toPlainText();
    return {};
}
