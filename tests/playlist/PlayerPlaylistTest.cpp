// The playlist window with the player window: playing an entry, closing and
// showing again, drops on the player, where the file dialogs open.
#include "PlaylistWindowSupport.h"

#include "app/PlayerTestSupport.h"
#include "platform/dialogs/QtFileDialogs.h"
#include "platform/res/Resources.h"
#include "playlist/PlaylistBox.h"

#include <QFileDialog>
#include <QMimeData>
#include <QTest>
#include <QUrl>

namespace
{
// Both sides of a comparison get the same pixel format, so that images differ only where the drawn
// pixels do.
QImage BitmapOf(CPlayerDlg &p, int id)
{
    return p.Control(id)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}
} // namespace

TEST(PlaylistAndPlayer, DoubleClickAndEnterPlayTheEntry)
{
    SPlayerHarness h(SPlayerHarness::ELink::None);
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    p.show();
    h.SetEntries({Fixture("mpeg1-l3-cbr128.mp3"), Fixture("mpeg2-l3-cbr64.mp3"), Fixture("short.mp3")});
    CPlaylistBox *box = p.PlaylistWindow()->ListBox();
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->ItemRect(1).center());
    QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, box->ItemRect(1).center());
    EXPECT_EQ(p.State().m_playing, true);
    EXPECT_EQ(p.State().m_currentPath, Fixture("mpeg2-l3-cbr64.mp3"));
    // Another entry while one plays: the player stops it first.
    h.m_media->Take();
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->ItemRect(2).center());
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(p.State().m_currentPath, Fixture("short.mp3"));
    // Take hands over what was sent since the last Take, so the first item is the first thing
    // Enter caused. The stop has to come before anything sent for the new file.
    const std::vector<std::string> sent = h.m_media->Take();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), "stop");
    // A double click below the entries plays nothing new.
    h.m_media->Take();
    // Two pixels above the bottom edge is below the three entries, so no entry is hit.
    QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, QPoint(5, box->viewport()->height() - 2));
    EXPECT_TRUE(h.m_media->Take().empty());
}

TEST(PlaylistAndPlayer, CloseBoxAndEscapeTellThePlayerWhichShowsTheSameListAgain)
{
    SPlayerHarness h(SPlayerHarness::ELink::None);
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    p.show();
    h.SetEntries({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}, 1);
    // Adds entry 2 to the selection beside entry 1 and makes it the current one; both facts must
    // outlast the hiding below.
    h.List().SetSelected(2, true);
    CPlaylistDlg *list = p.PlaylistWindow();
    // Taken before the button is ever pressed, as the picture to expect after each close.
    const QImage released = BitmapOf(p, 1010);
    // The rounds are the close box, Escape and the close command. Each starts and ends with the
    // window hidden, so none depends on the one before.
    for (int way = 0; way < 3; ++way) {
        p.TogglePlaylist();
        ASSERT_EQ(p.State().m_playlistShown, true);
        // Without this the picture check below would pass even if closing never released the
        // button.
        p.ModeImage(kControlPlaylist).Toggle(); // as a pressed, latched button shows
        if (way == 0)
            list->close();
        else if (way == 1)
            QTest::keyClick(list, Qt::Key_Escape);
        else
            list->OnCommand(CPlaylistDlg::kClose);
        EXPECT_FALSE(list->isVisible()) << way;
        EXPECT_EQ(p.State().m_playlistShown, false) << way;
        EXPECT_EQ(BitmapOf(p, 1010), released) << way;
        p.TogglePlaylist();
        EXPECT_TRUE(list->isVisible()) << way;
        // Closing only hides the window: the entries, the selection and the current entry are
        // still there when it shows again.
        EXPECT_EQ(h.List().GetCount(), 3);
        EXPECT_TRUE(h.List().IsSelected(1) && h.List().IsSelected(2));
        EXPECT_EQ(h.List().GetCurrent(), 2);
        p.TogglePlaylist();
    }
}

TEST(PlaylistAndPlayer, WithoutAPlayerCloseOnlyHidesAndDoubleClickDoesNothing)
{
    SPlaylistWindow w;
    w.SetEntries({"/m/a.mp3"});
    w.m_dlg->show();
    // There is no player to hand the entry to, so the call must simply return.
    w.m_dlg->PlayCurrentEntry();
    w.m_dlg->close();
    EXPECT_FALSE(w.m_dlg->isVisible());
}

TEST(PlaylistAndPlayer, FilesDroppedOnThePlayerGoToThePlaylist)
{
    SPlayerHarness h(SPlayerHarness::ELink::None);
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    h.SetEntries({"/m/a.mp3"});
    ScratchDir music("kestrofon-drop");
    const std::string song = music.Write("song.mp3", "x");
    QMimeData mime;
    // The events keep only a pointer to the mime data, so it has to outlive both of them.
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(song))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
    // sendEvent returns after the handler has run, so the outcome can be checked at once.
    QApplication::sendEvent(&p, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(&p, &drop);
    EXPECT_EQ(h.List().GetCount(), 2);
    EXPECT_EQ(h.List().GetEntryText(1), song);
    // The drop also saves the list: the old entry first, then the song, each line ended by CR LF.
    EXPECT_EQ(ReadBytes(h.m_listDir.Path("MP3List.m3u")), "/m/a.mp3\r\n" + song + "\r\n");
}

// The real file dialogs open above the playlist window while it shows, else
// above the player window.
TEST(PlaylistAndPlayer, FileDialogsOpenAboveThePlaylistWindow)
{
    QWidget player;
    player.setWindowTitle("Owner");
    CQtFileDialogs dialogs(&player);
    ScratchDir dir("kestrofon-dialogs");
    // The null argument leaves the list without a player; the plain widget serves only as the
    // window above which dialogs may open.
    CPlaylistDlg list(&player, nullptr, dialogs, dir.Path("MP3List.m3u"));
    player.show();
    list.show();
    std::vector<QWidget *> parents;
    // Notes the dialog's parent, then closes it, because a modal dialog holds up the command that
    // opened it.
    auto record = [&](QWidget *modal) {
        EXPECT_TRUE(qobject_cast<QFileDialog *>(modal));
        parents.push_back(modal->parentWidget());
        modal->close();
    };
    // Set up anew before each command: once the dialog is open, the test cannot go on until
    // something closes it.
    WhenModal(record);
    list.OnCommand(CPlaylistDlg::kAddFile);
    WhenModal(record);
    list.OnCommand(CPlaylistDlg::kLoadPlaylist);
    WhenModal(record);
    list.OnCommand(CPlaylistDlg::kSavePlaylist);
    // With the list hidden, the next dialog must fall back to the player window.
    list.hide();
    WhenModal(record);
    list.AddFiles();
    // In order of opening: add, load and save above the list, then add above the player.
    EXPECT_EQ(parents, std::vector<QWidget *>({&list, &list, &list, &player}));
}
