// The player window with the real media service on the test sound server and
// the panel simulator, driven through its controls on the offscreen platform.
#include "../app/PlayerTestSupport.h"
#include "support/RunUntil.h"

#include "platform/media/MediaService.h"
#include "playlist/PlaylistBox.h"

#include <QElapsedTimer>
#include <QTest>

// Both tests start play from one kind of control and then compare the window's state with what the
// service or the simulator reports. Button clicks are checked at once, while anything that needs
// playing time or a trip through the panel is awaited with a limit, so a lost event fails the test
// instead of hanging it.
TEST(PlayerPlays, APlaylistToItsEndThroughTheRealServiceAndPanel)
{
    SPlayerHarness h(SPlayerHarness::ELink::Driver, std::make_unique<CMediaService>());
    CPlayerDlg &p = h.Player();
    const std::vector<std::string> entries = {Fixture("mpeg1-l3-cbr128.mp3"), Fixture("mpeg2-l3-cbr64.mp3"),
                                              Fixture("mpeg25-l3-cbr32.mp3")};
    p.OnInitDialog(); // loads the (empty) list file
    p.show();
    h.SetEntries(entries);
    h.m_ec->ClearLog();

    QTest::mouseClick(&p.Button(kControlPlay), Qt::LeftButton);
    EXPECT_EQ(p.State().m_playing, true);
    EXPECT_NEAR(p.State().m_trackLength, 1.0, 0.1);

    std::vector<unsigned> tracksSeen;
    const bool stopped = RunUntil(
        [&] {
            const unsigned track = h.m_ec->State().TrackNumber();
            // The condition is polled many times per track, so a number is kept only when it
            // differs from the last one kept: readings 0, 1, 1, 2, 3, 3 give {1, 2, 3}. A track
            // played again after another would be added again and fail the comparison below.
            if (p.State().m_playing && (tracksSeen.empty() || tracksSeen.back() != track) && track != 0)
                tracksSeen.push_back(track);
            return !p.State().m_playing;
        },
        20000);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(tracksSeen, (std::vector<unsigned>{1, 2, 3}));
    EXPECT_EQ(h.List().GetCurrent(), 0); // back at the first entry
    EXPECT_EQ(p.TitleLabel().GetSegment(0).m_text, "Kestrofon");
    // The mask keeps bits 2 to 4 and ignores the rest: 0x45 passes, while 0x0C fails because a
    // second bit of the three is lit.
    EXPECT_EQ(h.m_ec->State().indicators & 0x1C, 0x04); // stopped

    // Pause holds the position; stop ends the sound.
    QTest::mouseClick(&p.Button(kControlPlay), Qt::LeftButton);
    // The first file lasts about a second, so the pause has to follow soon after the start, before
    // the track ends by itself.
    ASSERT_TRUE(RunUntil([&] { return p.State().m_elapsedText == "0:00"; }, 3000));
    QTest::mouseClick(&p.Button(kControlPause), Qt::LeftButton);
    EXPECT_EQ(p.State().m_paused, true);
    IPlayback &media = *h.m_player->Platform().m_media;
    const std::uint32_t held = media.Status().positionMs;
    QTest::qWait(300);
    EXPECT_EQ(media.Status().positionMs, held);
    QTest::mouseClick(&p.Button(kControlStop), Qt::LeftButton);
    EXPECT_EQ(p.State().m_playing, false);
    EXPECT_EQ(media.Status().mode, kMediaModeNotOpen);
}

TEST(PlayerPlays, PanelKeysDriveTheWindowAndADoubleClickPlaysAnEntry)
{
    SPlayerHarness h(SPlayerHarness::ELink::Driver, std::make_unique<CMediaService>());
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    p.show();
    h.SetEntries({Fixture("long-cbr128.mp3"), Fixture("long-vbr.mp3")});

    h.m_ec->PressKeys(kPanelKeyPlay);
    ASSERT_TRUE(RunUntil([&] { return p.State().m_playing; }, 3000));
    EXPECT_EQ(p.State().m_currentPath, Fixture("long-cbr128.mp3"));
    h.m_ec->PressKeys(kPanelKeyNext);
    ASSERT_TRUE(RunUntil([&] { return p.State().m_currentPath == Fixture("long-vbr.mp3"); }, 3000));
    EXPECT_NEAR(p.State().m_trackLength, 10.0, 0.1);
    h.m_ec->PressKeys(kPanelKeyStop);
    // This track runs about ten seconds, so reaching its end cannot satisfy the three-second wait
    // in place of the key.
    ASSERT_TRUE(RunUntil([&] { return !p.State().m_playing; }, 3000));

    // A double click on the first entry plays it.
    CPlaylistDlg *list = p.PlaylistWindow();
    CPlaylistBox *box = list->ListBox();
    const QRect first = box->ItemRect(0);
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(p.State().m_playing, true);
    // The path was that of the second file until now, so this shows that the clicked row was
    // played and not the last track resumed.
    EXPECT_EQ(p.State().m_currentPath, Fixture("long-cbr128.mp3"));
    p.PowerOff();
}
