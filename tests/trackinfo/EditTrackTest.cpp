// The Edit Track dialog and the title the player scrolls.
#include "PlaylistWindowSupport.h"

#include "app/PlayerTestSupport.h"
#include "edittrack/EditTrackDlg.h"
#include "trackinfo/TagTitle.h"
#include "widgets/DisplayText.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <algorithm>
#include <filesystem>

namespace
{
CTrackInfo InfoOf(const std::string &path)
{
    CTrackInfo info;
    LoadTrackInfo(path, info);
    return info;
}
} // namespace

TEST(EditTrack, GenreItemForEachGenreNumber)
{
    struct Case {
        int item;
        int shown;
        const char *text;
    };
    const Case cases[] = {{1, 1, "Blues"}, {148, 148, "SynthPop"}, {0, 0, ""}, {149, 0, ""}, {-1, 0, ""}};
    for (const Case &c : cases) {
        CTrackInfo info;
        info.m_infoGenreItem = c.item;
        CEditTrackDlg dlg(info);
        EXPECT_EQ(dlg.GenreCombo()->count(), 149);
        EXPECT_EQ(dlg.GenreCombo()->currentIndex(), c.shown) << c.item;
        EXPECT_EQ(dlg.FieldText(CEditTrackDlg::kGenre), c.text) << c.item;
    }
}

TEST(EditTrack, ShowsTheTagAndReportReadOnly)
{
    const CTrackInfo info = InfoOf(Fixture("id3v1-0.mp3"));
    CEditTrackDlg dlg(info);
    EXPECT_EQ(dlg.windowTitle(), "Edit Track");
    EXPECT_EQ(dlg.size(), QSize(398, 218));
    EXPECT_EQ(dlg.FieldText(CEditTrackDlg::kTrack), "0"); // an ID3v1.0 tag has no track
    EXPECT_EQ(dlg.FieldText(CEditTrackDlg::kTitle), DisplayText(info.m_infoTitle));
    EXPECT_EQ(dlg.FieldText(CEditTrackDlg::kArtist), DisplayText(info.m_infoArtist)); // Windows-1252 bytes
    EXPECT_TRUE(dlg.FieldText(CEditTrackDlg::kReport).contains('\n'));
    EXPECT_FALSE(dlg.FieldText(CEditTrackDlg::kReport).contains('\r'));
    for (QLineEdit *edit : dlg.findChildren<QLineEdit *>())
        EXPECT_TRUE(edit->isReadOnly()) << edit->objectName().toStdString();
    EXPECT_TRUE(dlg.findChild<QPlainTextEdit *>("c1038")->isReadOnly());

    // Typing and picking change nothing; "Ok" closes as Cancel does.
    dlg.show();
    auto *title = dlg.findChild<QLineEdit *>("c1024");
    title->setFocus();
    QTest::keyClicks(title, "New title");
    EXPECT_EQ(title->text(), DisplayText(info.m_infoTitle));
    const int genre = dlg.GenreCombo()->currentIndex();
    QTest::keyClick(dlg.GenreCombo(), Qt::Key_Down);
    dlg.GenreCombo()->showPopup();
    EXPECT_EQ(dlg.GenreCombo()->currentIndex(), genre);
    dlg.findChild<QPushButton *>("c1031")->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

// Every field has a label of its own: left of it on its row, its text not cut
// off, clear of every other control, and tied to it as its buddy.
TEST(EditTrack, EveryFieldHasItsLabel)
{
    CEditTrackDlg dlg(CTrackInfo{});
    const std::pair<int, const char *> fields[] = {
        {CEditTrackDlg::kTitle, "Title:"}, {CEditTrackDlg::kArtist, "Artist:"}, {CEditTrackDlg::kAlbum, "Album:"},
        {CEditTrackDlg::kYear, "Year:"},   {CEditTrackDlg::kTrack, "Track:"},   {CEditTrackDlg::kComment, "Comment:"},
        {CEditTrackDlg::kGenre, "Genre:"},
    };
    const QList<QLabel *> labels = dlg.findChildren<QLabel *>();
    for (const auto &[id, text] : fields) {
        SCOPED_TRACE(text);
        const QWidget *field = dlg.findChild<QWidget *>(QStringLiteral("c%1").arg(id));
        ASSERT_TRUE(field);
        const auto label = std::find_if(labels.begin(), labels.end(), [&](QLabel *l) { return l->buddy() == field; });
        ASSERT_NE(label, labels.end());
        EXPECT_EQ((*label)->text(), text);
        const QRect at = (*label)->geometry();
        EXPECT_LE(at.right(), field->geometry().left());
        EXPECT_TRUE(at.top() < field->geometry().bottom() && field->geometry().top() < at.bottom());
        EXPECT_LE((*label)->fontMetrics().horizontalAdvance((*label)->text()), at.width());
        for (const QWidget *other : dlg.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (other == *label || !other->isVisibleTo(&dlg))
                continue;
            EXPECT_FALSE(at.intersects(other->geometry())) << other->objectName().toStdString();
        }
    }
}

TEST(EditTrack, AFileThatCannotBeOpenedKeepsTheGenre)
{
    CTrackInfo info = InfoOf(Fixture("id3v1-1.mp3"));
    const int genre = info.m_infoGenreItem;
    ASSERT_NE(genre, 0);
    LoadTrackInfo("/no/such/file.mp3", info);
    CEditTrackDlg dlg(info);
    EXPECT_EQ(dlg.GenreCombo()->currentIndex(), genre);
}

TEST(EditTrack, PlayerOffersItOnlyWhilePlayingAndByADoubleClickOnTheDisplay)
{
    SPlayerHarness h(SPlayerHarness::ELink::None);
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    p.show();
    int opened = 0;
    std::string shownTitle;
    auto look = [&](QWidget *modal) {
        auto *dlg = qobject_cast<CEditTrackDlg *>(modal);
        ASSERT_TRUE(dlg);
        ++opened;
        auto *title = dlg->findChild<QLineEdit *>("c1024");
        shownTitle = title->text().toStdString();
        title->setReadOnly(false); // even forced open, nothing typed survives
        title->setText("Typed");
        dlg->findChild<QPushButton *>("c1031")->click();
    };
    p.EditTrack(); // nothing open: nothing shows
    EXPECT_EQ(opened, 0);

    h.SetEntries({Fixture("id3v1-1.mp3")});
    p.PlayCurrent();
    ASSERT_EQ(p.State().m_playing, true);
    const std::string before = p.State().m_info.m_infoTitle;
    WhenModal(look);
    const QPoint display = CPlayerDlg::DisplayRect().center();
    QTest::mouseDClick(&p, Qt::LeftButton, {}, display);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(shownTitle, before);
    EXPECT_EQ(p.State().m_info.m_infoTitle, before);
    // A double click on the buttons' row is not on the display.
    QTest::mouseDClick(&p, Qt::LeftButton, {}, QPoint(display.x(), CPlayerDlg::DisplayRect().bottom() + 5));
    WhenModal(look);
    p.OnCommand(1023);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(shownTitle, before);
}

TEST(ScrollingTitle, Id3v1ThenId3v2ThenTheFileName)
{
    ScratchDir dir("kestrofon-title");
    const std::string tagged = dir.Path("tagged.mp3");
    const std::string bare = dir.Path("Bare Song.final.mp3");
    std::filesystem::copy_file(Fixture("short.mp3"), tagged);
    std::filesystem::copy_file(Fixture("short.mp3"), bare);
    {
        TagLib::MPEG::File file(tagged.c_str());
        file.ID3v2Tag(true)->setTitle(TagLib::String("Étude in v2", TagLib::String::UTF8));
        ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2));
    }
    EXPECT_EQ(Id3v2Title(tagged), "\xc3\x89tude in v2");
    EXPECT_EQ(ScrollingTitle("", tagged), "\xc3\x89tude in v2");
    EXPECT_EQ(ScrollingTitle("V1 Title", tagged), "V1 Title");
    EXPECT_EQ(ScrollingTitle("   ", bare), "Bare Song.final");
    EXPECT_EQ(ScrollingTitle("", "/nowhere/x.mp3"), "x");
    EXPECT_EQ(FileTitle("noext"), "noext");
    EXPECT_EQ(FileTitle("/a/.hidden"), ".hidden");

    // The player scrolls it; the Edit Track fields keep the ID3v1 title.
    SPlayerHarness h(SPlayerHarness::ELink::None);
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    h.SetEntries({tagged, bare});
    p.PlayCurrent();
    EXPECT_EQ(p.TitleLabel().GetSegment(0).m_text, "Étude in v2");
    EXPECT_EQ(p.State().m_info.m_infoTitle, "");
    p.NextTrack();
    EXPECT_EQ(p.TitleLabel().GetSegment(0).m_text, "Bare Song.final");
}
