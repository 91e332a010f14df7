// The Edit Track dialog and the title the player scrolls.
#include "PlaylistWindowSupport.h"

#include "app/PlayerTestSupport.h"
#include "edittrack/EditTrackDlg.h"
#include "edittrack/ReplayGainBlock.h"
#include "widgets/DisplayText.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <filesystem>

namespace
{
// The result of LoadTrackInfo is dropped on purpose of the callers below: for a path that cannot
// be read they check what the load left in a fresh info.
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
    // The list has 149 rows, an empty one at 0 and the genres at 1 to 148. So 148 is the last
    // number that selects itself, while 149 and -1 lie just outside and must fall back to the
    // empty row.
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
    // The loaded report ends its lines with "\r\n"; the dialog must show plain "\n" only.
    EXPECT_FALSE(dlg.FieldText(CEditTrackDlg::kReport).contains('\r'));
    for (QLineEdit *edit : dlg.findChildren<QLineEdit *>())
        EXPECT_TRUE(edit->isReadOnly()) << edit->objectName().toStdString();
    // The report is a QPlainTextEdit, which the search for QLineEdit above does not find, so it is
    // checked by itself.
    EXPECT_TRUE(dlg.findChild<QPlainTextEdit *>("c1038")->isReadOnly());

    // Typing and picking change nothing; "Ok" closes as Cancel does.
    dlg.show();
    auto *title = dlg.findChild<QLineEdit *>("c1024");
    title->setFocus();
    QTest::keyClicks(title, "New title");
    EXPECT_EQ(title->text(), DisplayText(info.m_infoTitle));
    const int genre = dlg.GenreCombo()->currentIndex();
    // Both ways of picking are tried, the arrow key on the closed list and the popup. Neither may
    // move the index, though the combo box has no read-only property to rely on.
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
        // Controls are named "c" and their number, so the control with id 1024 is found as
        // "c1024".
        const QWidget *field = dlg.findChild<QWidget *>(QStringLiteral("c%1").arg(id));
        ASSERT_TRUE(field);
        // The label is looked up by its buddy and not by its text, so a label with the right words
        // tied to the wrong field fails here.
        const auto label = std::find_if(labels.begin(), labels.end(), [&](QLabel *l) { return l->buddy() == field; });
        ASSERT_NE(label, labels.end());
        EXPECT_EQ((*label)->text(), text);
        const QRect at = (*label)->geometry();
        EXPECT_LE(at.right(), field->geometry().left());
        // Being on the same row means that the two vertical spans overlap; their tops and heights
        // need not be equal.
        EXPECT_TRUE(at.top() < field->geometry().bottom() && field->geometry().top() < at.bottom());
        EXPECT_LE((*label)->fontMetrics().horizontalAdvance((*label)->text()), at.width());
        // Only direct children are compared, because geometry() is relative to the parent and
        // rectangles under different parents cannot be set against each other.
        for (const QWidget *other : dlg.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // The dialog is never shown in this test, so isVisible() would be false for every
            // control. isVisibleTo() asks whether the control would show if the dialog did.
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
    // Loads into the info already filled from the first file, not a new one: the failed load must
    // leave m_infoGenreItem as it was.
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
    // Runs on the open dialog and has to end it by clicking "c1031", so that control returns to
    // the code that opened it. The title is copied out first, before the text is overwritten. A
    // failed ASSERT leaves only this lambda, with the count not raised.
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
    // Taken before the dialog opens, to compare with both the title it shows and the player's own
    // state after "Typed" was entered.
    const std::string before = p.State().m_info.m_infoTitle;
    // Set up before the double click, since the modal dialog opens and closes within that call and
    // the next line already expects the count.
    WhenModal(look);
    const QPoint display = CPlayerDlg::DisplayRect().center();
    QTest::mouseDClick(&p, Qt::LeftButton, {}, display);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(shownTitle, before);
    EXPECT_EQ(p.State().m_info.m_infoTitle, before);
    // A double click on the buttons' row is not on the display.
    QTest::mouseDClick(&p, Qt::LeftButton, {}, QPoint(display.x(), CPlayerDlg::DisplayRect().bottom() + 5));
    WhenModal(look);
    // The command is a second way to the same dialog. It must show the title from before, so the
    // "Typed" of the first opening was not kept anywhere the dialog reads.
    p.OnCommand(1023);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(shownTitle, before);
}

// Over the tag fixtures: the title the player scrolls (the description's, so the whole ID3v2 title of a file
// with both tags, not ID3v1's 30 bytes) and the Edit Track fields (ID3v1's where the file has that tag, else
// the ID3v2 tag's, marked).
TEST(EditTrack, TitleAndFieldsOverTheTagFixtures)
{
    struct Case {
        const char *file;
        const char *scrolled;
        const char *title, *artist, *album, *year, *track, *genre;
        bool marked;
    };
    // In both.mp3 the 30 bytes of ID3v1 end just after "Track", so the expected field keeps its
    // closing space while the scrolled title runs on. In cyrillic.mp3 the mark is expected
    // although the genre is empty.
    const Case cases[] = {
        {"v1-only.mp3", "Only In Version One", "Only In Version One", "Old Tagger", "First Album", "1999", "3", "Rock",
         false},
        {"v2-only.mp3", "Only In Version Two", "Only In Version Two", "New Tagger", "Second Album", "2021", "4", "Jazz",
         true},
        {"both.mp3", "An Extraordinarily Long Track Title That Goes On", "An Extraordinarily Long Track ",
         "Some Artist", "Both Tags", "2005", "12", "Pop", false},
        {"untagged.mp3", "untagged", "", "", "", "", "0", "", false},
        {"cyrillic.mp3", "Звёздная ночь", "Звёздная ночь", "Кино", "Группа крови", "1988", "5", "", true},
        {"picture.mp3", "With A Cover", "With A Cover", "Painter", "Pictures", "", "0", "", true},
        // Another format's own tag, unmarked (the stand-in playback here plays whatever the file holds).
        {"flac.flac", "Lossless Title", "Lossless Title", "Flac Artist", "Ripped Album", "2003", "7", "Chamber Music",
         false},
        {"vorbis.ogg", "Vorbis Title", "Vorbis Title", "Ogg Artist", "Downloaded Album", "2011", "2", "Ambient", false},
        {"info.wav", "Info Title", "Info Title", "Info Artist", "Info Album", "", "0", "", false},
        {"aac.m4a", "AAC Title", "AAC Title", "Store Artist", "Purchased Album", "2015", "11", "Soul", false},
    };
    // One player serves all the rows, so anything left over from one file would show in the next:
    // untagged.mp3 comes after both.mp3 and must have empty fields and track "0".
    SPlayerHarness h(SPlayerHarness::ELink::None);
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        h.SetEntries({Fixture((std::string("tags/") + c.file).c_str())});
        p.PlayCurrent();
        ASSERT_TRUE(p.State().m_playing);
        // The scrolled title and the description are read only after this wait; playing having
        // started is not enough for them.
        WaitForTags(p);
        // A file with no title scrolls its name without the extension, as untagged.mp3 gives
        // "untagged", while its title field stays empty.
        EXPECT_EQ(p.TitleLabel().GetSegment(0).m_text, c.scrolled);

        CEditTrackDlg dlg(p.State().m_info, p.State().m_description);
        const std::pair<int, const char *> fields[] = {
            {CEditTrackDlg::kTitle, c.title}, {CEditTrackDlg::kArtist, c.artist}, {CEditTrackDlg::kAlbum, c.album},
            {CEditTrackDlg::kYear, c.year},   {CEditTrackDlg::kTrack, c.track},   {CEditTrackDlg::kGenre, c.genre},
        };
        for (const auto &[id, text] : fields)
            EXPECT_EQ(dlg.FieldText(id).toStdString(), text) << "control " << id;
        // The mark exists only when the fields came from the ID3v2 tag; otherwise the pointer is
        // null. This is an ASSERT because the block below uses the pointer.
        ASSERT_EQ(dlg.FromId3v2Mark() != nullptr, c.marked);
        if (c.marked) {
            // Out of every field, so even a short title shows whole, and within the window.
            const QLabel *mark = dlg.FromId3v2Mark();
            EXPECT_EQ(mark->text(), "(from ID3v2)");
            EXPECT_TRUE(mark->isVisibleTo(&dlg));
            // The pattern takes every control named "c" and digits, whatever its class. Those with
            // another parent are passed over, as their geometry is in other coordinates.
            for (const QWidget *field : dlg.findChildren<QWidget *>(QRegularExpression("^c\\d+$")))
                if (field->parentWidget() == mark->parentWidget()) {
                    EXPECT_FALSE(field->geometry().intersects(mark->geometry())) << field->objectName().toStdString();
                }
            EXPECT_TRUE(mark->parentWidget()->rect().contains(mark->geometry()));
            // A right margin would mean that room for the mark was taken from the title's own
            // text.
            EXPECT_EQ(dlg.findChild<QLineEdit *>("c1024")->textMargins().right(), 0);
        }
        p.StopTrack();
    }
}

// A file of another format, read without playing it: its own tag's fields whole (a genre the list lacks
// included) and unmarked, its format's report in place of the frame report, said in words beside it, and
// the gains its tags state in the ReplayGain line.
TEST(EditTrack, AnotherFormatShowsItsOwnTagAndReport)
{
    // reportHead is only the start of the report after its "File:" line. A null summary means that
    // the row does not check the tooltip, which only the first row does.
    struct Case {
        const char *file;
        const char *title, *genre, *year, *track;
        const char *reportHead;
        const char *summary;
        const char *gain;
    };
    const Case cases[] = {
        {"flac.flac", "Lossless Title", "Chamber Music", "2003", "7", "--- FLAC information ---\nCodec: FLAC\n",
         "Length: 0:02\nFLAC, 16 bit, 8000 Hz, mono\n27 kbps on average\nTags: Vorbis comment",
         "track -3.20 dB (peak 0.355), album -4.50 dB"},
        {"opus.opus", "Opus Title", "Electronic", "2019", "9", "--- Ogg Opus information ---\nCodec: Opus\n", nullptr,
         "track 0.00 dB, album +6.00 dB"},
        {"id3.wav", "Wave Title", "Field Recording", "1987", "1", "--- WAV information ---\nCodec: PCM\n", nullptr,
         "track -2.00 dB"},
        {"aac.m4a", "AAC Title", "Soul", "2015", "11", "--- MP4 information ---\nCodec: AAC\n", nullptr,
         "track -5.10 dB (peak 0.501), album -6.00 dB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = Fixture((std::string("tags/") + c.file).c_str());
        const CTrackInfo info = InfoOf(path);
        // The description is read straight from the file here, with no player and no wait. The
        // dialog takes it together with the info, as it does when the player supplies both.
        const STrackDescription description = DescribeTrack(path);
        CEditTrackDlg dlg(info, description);
        EXPECT_EQ(dlg.FieldText(CEditTrackDlg::kTitle).toStdString(), c.title);
        EXPECT_EQ(dlg.FieldText(CEditTrackDlg::kGenre).toStdString(), c.genre);
        EXPECT_EQ(dlg.FieldText(CEditTrackDlg::kYear).toStdString(), c.year);
        EXPECT_EQ(dlg.FieldText(CEditTrackDlg::kTrack).toStdString(), c.track);
        EXPECT_EQ(dlg.FromId3v2Mark(), nullptr);
        const std::string report = dlg.FieldText(CEditTrackDlg::kReport).toStdString();
        // rfind() with position 0 can match only at the very start, so it returns 0 when the
        // report begins with this text and npos otherwise. That pins the path, the blank lines and
        // the heading in one check.
        EXPECT_EQ(report.rfind("File: " + path + "\n\n\n" + c.reportHead, 0), 0u) << report;
        EXPECT_EQ(report.find("MPEG"), std::string::npos) << report;
        if (c.summary) {
            EXPECT_EQ(dlg.findChild<QPlainTextEdit *>("c1038")->toolTip().toStdString(), c.summary);
        }
        AddReplayGainBlock(dlg, description.gain);
        // Parts that the tags do not state are left out of the line: id3.wav has no album gain and
        // opus.opus no peaks, whereas flac.flac gives a peak for the track alone.
        EXPECT_EQ(ReplayGainText(description.gain).toStdString(), c.gain);
        // Pictures are saved only when the variable names a folder. The grab comes after
        // AddReplayGainBlock, so the ReplayGain line is in the picture.
        if (const char *shots = std::getenv("KESTROFON_SHOTS"))
            dlg.grab().save(QString::fromUtf8(shots) + "/edit-track-" + c.file + ".png");
    }
    // A FLAC cut short says that it could not be read, as an MPEG file does; its fields are empty.
    ScratchDir dir("kestrofon-edit-track");
    // A FLAC stream opens with a 4-byte marker, a 4-byte block header and 34 bytes of STREAMINFO,
    // 42 in all. Cutting at 30 leaves the marker but ends inside that block, so the format can be
    // told and its data cannot be read.
    const std::string cut = dir.Write("cut.flac", ReadBytes(Fixture("tags/flac.flac")).substr(0, 30));
    const CTrackInfo info = InfoOf(cut);
    EXPECT_EQ(info.m_infoReport, "Error reading FLAC information from file '" + cut + "'.\r\n");
    EXPECT_EQ(info.m_infoTitle, "");
}

TEST(EditTrack, TheReportIsSaidInWordsBesideIt)
{
    const CTrackInfo info = InfoOf(Fixture("mpeg1-l3-cbr128.mp3"));
    EXPECT_EQ(info.m_infoSummary,
              "Length: 0:01\nMPEG 1 Layer III, 128 kbps, 44100 Hz\nJoint stereo\nNo CRC, No emphasis\n"
              "Not copyrighted, original");
    CEditTrackDlg dlg(info);
    // The tooltip must be the summary unchanged, and the next check makes sure that the full
    // report is still in the field itself.
    EXPECT_EQ(dlg.findChild<QPlainTextEdit *>("c1038")->toolTip().toStdString(), info.m_infoSummary);
    EXPECT_TRUE(dlg.FieldText(CEditTrackDlg::kReport).contains("MPEG Type: 3 Layer 3")) << "the report stays";
    // A file that opens but holds no frames gets a sentence saying so; a path that cannot be
    // opened gets an empty summary.
    EXPECT_EQ(InfoOf(Fixture("not-an-mp3.mp3")).m_infoSummary, "No MPEG audio frames found");
    EXPECT_EQ(InfoOf("/no/such/file.mp3").m_infoSummary, "");
}
