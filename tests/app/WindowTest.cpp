#include "PlayerTestSupport.h"

#include <QMenu>
#include <QMenuBar>
#include <QTest>

TEST(PlayerWindow, SetUpAsTheTableSaysAndEnterEscapeDoNothing)
{
    SPlayerHarness h(SPlayerHarness::ELink::None);
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    p.show();
    EXPECT_EQ(p.windowTitle(), "Kestrofon");
    // The first-run place (480, 0), moved left just enough to lie wholly on the
    // offscreen platform's 800-pixel-wide screen.
    EXPECT_EQ(p.pos(), QPoint(800 - 428, 0));
    EXPECT_EQ(p.size(), QSize(428, 102));
    EXPECT_TRUE(p.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(p.windowFlags() & Qt::WindowStaysOnTopHint);
    // The playlist's first-run place (100, 0) would run under the player:
    // it moves left just enough to lie clear of it.
    const QRect playlist = p.PlaylistWindow()->frameGeometry();
    EXPECT_EQ(playlist.right() + 1, p.frameGeometry().left());
    EXPECT_EQ(playlist.top(), 0);
    EXPECT_EQ(p.TitleLabel().GetSegment(0).m_text, "Kestrofon");
    EXPECT_FALSE(p.Control(kControlTime)->isVisible());

    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
        QTest::keyClick(&p, key);
    p.close(); // a window manager's close request
    EXPECT_TRUE(p.isVisible());
    EXPECT_EQ(p.State().m_playing, false);
}

// Each notifying control issues its command; the display background and the
// title let presses through to the window, which drags it.
TEST(PlayerWindow, ControlsIssueTheirCommands)
{
    SPlayerHarness h(SPlayerHarness::ELink::None);
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    p.show();
    h.SetEntries({Fixture("mpeg1-l3-cbr128.mp3"), Fixture("mpeg2-l3-cbr64.mp3")});
    auto click = [&](int id) { QTest::mouseClick(p.Control(id), Qt::LeftButton); };
    click(1021);
    click(1022);
    EXPECT_EQ(p.State().m_repeatAll, true);
    EXPECT_EQ(p.State().m_shuffle, true);
    click(1021);
    click(1022);
    click(1041);
    EXPECT_EQ(p.State().m_repeatOne, true);
    click(1004);
    EXPECT_EQ(p.State().m_playing, true);
    click(1003);
    EXPECT_EQ(p.State().m_paused, true);
    click(1001);
    EXPECT_EQ(p.State().m_currentPath, Fixture("mpeg2-l3-cbr64.mp3"));
    click(1005);
    EXPECT_EQ(p.State().m_currentPath, Fixture("mpeg1-l3-cbr128.mp3"));
    h.m_drives->m_drives = {"sr0"};
    click(1007);
    EXPECT_EQ(h.m_drives->m_opened.size(), 1u);
    click(1010);
    EXPECT_EQ(p.State().m_playlistShown, true);
    click(1002);
    EXPECT_EQ(p.State().m_playing, false);
    for (int id : {1023, 1017, 1042})
        EXPECT_TRUE(p.Control(id)->testAttribute(Qt::WA_TransparentForMouseEvents)) << id;
    click(1008);
    EXPECT_FALSE(p.isVisible());
}

// A menu open on the playlist window closes when the window hides: by the
// auto-hide countdown, or minimised. It would otherwise stay on the screen alone.
TEST(PlayerWindow, HidingTheListWindowClosesItsOpenMenu)
{
    SPlayerHarness h(SPlayerHarness::ELink::None);
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    p.show();
    CPlaylistDlg *list = p.PlaylistWindow();
    auto *bar = list->findChild<QMenuBar *>();
    ASSERT_NE(bar, nullptr);
    ASSERT_FALSE(bar->actions().isEmpty());
    QMenu *file = bar->actions().first()->menu();
    ASSERT_NE(file, nullptr);
    auto openFile = [&] {
        file->popup(list->mapToGlobal(QPoint(10, 10)));
        QApplication::processEvents();
        ASSERT_TRUE(file->isVisible());
        ASSERT_EQ(QApplication::activePopupWidget(), file);
    };

    openFile();
    for (int i = 0; i < 6 && list->isVisible(); ++i)
        p.OnTick(CPlayerDlg::kTimerTick);
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(file->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    p.TogglePlaylist();
    ASSERT_TRUE(list->isVisible());
    openFile();
    list->showMinimized();
    QApplication::processEvents();
    EXPECT_FALSE(file->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}
