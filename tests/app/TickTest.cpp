/*
 * Drives the player window's two timers by calling OnTick directly, so a test decides which timer
 * fires, when, and what the media service answers. Each position or error is set on the scripted
 * media first and the tick comes after, because the tick is what reads it. The checks then follow
 * the result outwards: elapsed text, panel digits, current entry, timer state and playlist window.
 * Both timers also advance one shared countdown that hides the playlist window, so the number of
 * ticks a test has already run affects what later ticks do.
 */
#include "PlayerTestSupport.h"
#include "platform/ports/EcPorts.h"

// Minutes are not carried into hours: 75 minutes and 0 seconds reads "75:00".
TEST(ElapsedText, FormatsMinutesUnpaddedAndSecondsPadded)
{
    struct Case {
        int m, s;
        const char *text;
    } cases[] = {{0, 5, "0:05"}, {0, 42, "0:42"}, {3, 7, "3:07"}, {12, 34, "12:34"}, {75, 0, "75:00"}};
    for (const Case &c : cases)
        EXPECT_EQ(CTransport::ElapsedText(c.m, c.s), c.text);
}

// Starts each test with the first of two entries playing and no panel link. OnInitDialog is not
// called here. p is bound from h, so h has to stay declared before it.
class Tick : public testing::Test
{
  protected:
    SPlayerHarness h{SPlayerHarness::ELink::None};
    CPlayerDlg &p = h.Player();
    void SetUp() override
    {
        h.SetEntries({Fixture("mpeg1-l3-cbr128.mp3"), Fixture("mpeg2-l3-cbr64.mp3")});
        p.PlayCurrent();
        // Drops the commands that starting the track sent, so a later Take returns just what the
        // test itself caused.
        h.m_media->Take();
    }
};

// Milliseconds are cut to whole seconds, not rounded: 59999 gives 0:59 and 60000 gives 1:00. The
// closing 0 shows that the readout also follows a position that goes backwards.
TEST_F(Tick, PositionRepliesGiveTheElapsedTime)
{
    struct Case {
        std::uint32_t positionMs;
        const char *text;
        int m, s;
    } cases[] = {{5000, "0:05", 0, 5},      {42000, "0:42", 0, 42}, {187000, "3:07", 3, 7},
                 {754000, "12:34", 12, 34}, {59999, "0:59", 0, 59}, {60000, "1:00", 1, 0},
                 {0, "0:00", 0, 0}};
    // Longer than the largest position in the table, 754000, so no case reaches the end test and
    // moves on to the next entry.
    h.m_media->m_lengthMs = 900000;
    p.Transport().BeginTracking();
    for (const Case &c : cases) {
        h.m_media->m_positionMs = c.positionMs;
        p.OnTick(CPlayerDlg::kTimerPosition);
        EXPECT_EQ(p.State().m_elapsedText, c.text) << c.positionMs;
        EXPECT_EQ(p.Panel().ElapsedMinutes(), c.m);
        EXPECT_EQ(p.Panel().ElapsedSeconds(), c.s);
        EXPECT_EQ(p.State().m_playing, true);
    }
}

// The track counts as ended once position plus 1 ms reaches the length. With 180000, a position of
// 179998 gives 179999 and plays on, while 179999 gives 180000 and advances.
TEST_F(Tick, EndTestAtOneMillisecondBeforeTheLength)
{
    h.m_media->m_lengthMs = 180000;
    p.Transport().BeginTracking();
    h.m_media->m_positionMs = 179998;
    p.OnTick(CPlayerDlg::kTimerPosition);
    EXPECT_EQ(h.List().GetCurrent(), 0);
    EXPECT_TRUE(p.PositionTimerActive());
    h.m_media->m_positionMs = 179999;
    p.OnTick(CPlayerDlg::kTimerPosition);
    EXPECT_EQ(h.List().GetCurrent(), 1); // advanced
    EXPECT_EQ(p.State().m_currentPath, Fixture("mpeg2-l3-cbr64.mp3"));
    EXPECT_TRUE(p.PositionTimerActive()); // restarted by the new track
}

// The position timer may rest only when its tick has nothing left to do: playback paused,
// countdown finished, no panel keys to read. Pausing does not stop it at once; the next position
// tick finds no work and puts it to rest.
TEST_F(Tick, PausedWithNothingToDoThePositionTimerRestsAndComesBackOnItsBeat)
{
    for (int i = 0; i < 6; ++i) // the playlist's countdown runs out
        p.OnTick(CPlayerDlg::kTimerTick);
    p.OnTick(CPlayerDlg::kTimerPosition);
    EXPECT_TRUE(p.PositionTimerActive()); // playing: its ticks read the position
    p.TogglePause();
    EXPECT_TRUE(p.PositionTimerActive());
    p.OnTick(CPlayerDlg::kTimerPosition);
    EXPECT_FALSE(p.PositionTimerActive());
    // Resting is kept apart from plain inactive, since a resting timer has to come back on resume
    // and a stopped one does not.
    EXPECT_TRUE(p.PositionTimerResting());

    p.TogglePause();
    EXPECT_TRUE(p.PositionTimerActive());
    EXPECT_FALSE(p.PositionTimerResting());
    EXPECT_GT(p.PositionTimerInterval(), 0);
    EXPECT_LE(p.PositionTimerInterval(), CPlayerDlg::kPositionPeriodMs); // what was left of the beat
    h.m_media->m_positionMs = 42000;
    p.OnTick(CPlayerDlg::kTimerPosition);
    EXPECT_EQ(p.State().m_elapsedText, "0:42");
    // The shortened interval serves for one tick only; after it the full period is back.
    EXPECT_EQ(p.PositionTimerInterval(), CPlayerDlg::kPositionPeriodMs);

    // Stopped or moved on while resting: the timer does as the command says.
    p.TogglePause();
    p.OnTick(CPlayerDlg::kTimerPosition);
    ASSERT_TRUE(p.PositionTimerResting());
    p.NextTrack();
    EXPECT_FALSE(p.PositionTimerResting());
    EXPECT_TRUE(p.PositionTimerActive());
    EXPECT_EQ(p.PositionTimerInterval(), CPlayerDlg::kPositionPeriodMs);
    p.TogglePause();
    p.OnTick(CPlayerDlg::kTimerPosition);
    ASSERT_TRUE(p.PositionTimerResting());
    p.StopTrack();
    EXPECT_FALSE(p.PositionTimerResting());
    EXPECT_FALSE(p.PositionTimerActive());
}

// Each case leaves exactly one reason to keep ticking while paused. Six ticks finish the
// countdown, so only the panel link remains; two ticks leave the countdown running with no panel.
TEST(TickRest, ThePositionTimerKeepsRunningWhileItsTicksHaveWork)
{
    struct Case {
        const char *name;
        SPlayerHarness::ELink link;
        int countdownTicks;
    } cases[] = {
        {"panel keys to read", SPlayerHarness::ELink::Port, 6},
        {"countdown running", SPlayerHarness::ELink::None, 2},
    };
    for (const Case &c : cases) {
        SPlayerHarness h(c.link);
        CPlayerDlg &p = h.Player();
        p.OnInitDialog();
        h.SetEntries({Fixture("mpeg1-l3-cbr128.mp3")});
        p.PlayCurrent();
        for (int i = 0; i < c.countdownTicks; ++i)
            p.OnTick(CPlayerDlg::kTimerTick);
        p.TogglePause();
        p.OnTick(CPlayerDlg::kTimerPosition);
        EXPECT_TRUE(p.PositionTimerActive()) << c.name;
        EXPECT_FALSE(p.PositionTimerResting()) << c.name;
    }
}

TEST(TickRest, WithoutAPanelTheTickTimerEndsWithTheCountdown)
{
    for (SPlayerHarness::ELink link : {SPlayerHarness::ELink::None, SPlayerHarness::ELink::Port}) {
        SPlayerHarness h(link);
        CPlayerDlg &p = h.Player();
        p.OnInitDialog();
        ASSERT_TRUE(p.TickTimerActive());
        for (int i = 0; i < 5; ++i)
            p.OnTick(CPlayerDlg::kTimerTick);
        EXPECT_TRUE(p.TickTimerActive());
        p.OnTick(CPlayerDlg::kTimerTick); // the countdown's last tick hides the playlist
        EXPECT_FALSE(p.PlaylistWindow()->isVisible());
        // With the countdown over, reading the panel is the tick timer's remaining work, so it
        // goes on for Port and ends for None.
        EXPECT_EQ(p.TickTimerActive(), link == SPlayerHarness::ELink::Port);
    }
}

TEST_F(Tick, PausedFreezesAndTheTickTimerReadsNoPosition)
{
    h.m_media->m_positionMs = 42000;
    p.OnTick(CPlayerDlg::kTimerPosition);
    p.TogglePause();
    // Discards the pause command itself, so the empty Take at the end proves that neither tick
    // asked for the status. Had the position been read, the text would have become 0:50.
    h.m_media->Take();
    h.m_media->m_positionMs = 50000;
    p.OnTick(CPlayerDlg::kTimerPosition);
    p.OnTick(CPlayerDlg::kTimerTick);
    EXPECT_EQ(p.State().m_elapsedText, "0:42");
    EXPECT_TRUE(h.m_media->Take().empty());
}

// The error shows up in the tick's reading, not in the play command, and moves on to entry 1
// although the position is nowhere near the end.
TEST_F(Tick, AFileThatDoesNotOpenIsSkippedAtTheFirstUpdate)
{
    h.m_media->m_error = kMediaErrNotMpegAudio;
    p.Transport().BeginTracking();
    p.OnTick(CPlayerDlg::kTimerPosition);
    EXPECT_EQ(h.List().GetCurrent(), 1);
}

// Both timers count down the playlist window's auto-hide; the playlist
// button during the countdown ends it.
TEST(AutoHide, CountsTicksOfBothTimersAndHidesAtTheSixth)
{
    SPlayerHarness h(SPlayerHarness::ELink::None);
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    CPlaylistDlg *list = p.PlaylistWindow();
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->windowTitle(), "Kestrofon List ");
    const char *captions[] = {"Kestrofon List Auto-Hide --> 5", "Kestrofon List Auto-Hide --> 4",
                              "Kestrofon List Auto-Hide --> 3", "Kestrofon List Auto-Hide --> 2",
                              "Kestrofon List Auto-Hide --> 1"};
    // Even steps fire the tick timer and odd steps the position timer, yet the caption drops by
    // one every time, from 5 to 1, because both work on the same count.
    for (int i = 0; i < 5; ++i) {
        p.OnTick(i % 2 ? CPlayerDlg::kTimerPosition : CPlayerDlg::kTimerTick);
        EXPECT_EQ(list->windowTitle(), captions[i]);
        EXPECT_TRUE(list->isVisible());
    }
    p.TogglePlaylist(); // at 5: shows (already shown), the next tick hides
    EXPECT_EQ(p.State().m_playlistShown, true);
    p.OnTick(CPlayerDlg::kTimerTick);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(list->windowTitle(), "Kestrofon List");
    EXPECT_EQ(p.State().m_autoHideCount, 6);

    // A second player ends the countdown after one tick. That first toggle keeps the window open
    // and clears the caption; the next toggle hides it.
    SPlayerHarness early(SPlayerHarness::ELink::None);
    early.Player().OnInitDialog();
    early.Player().OnTick(CPlayerDlg::kTimerTick);
    early.Player().TogglePlaylist();
    EXPECT_EQ(early.Player().PlaylistWindow()->windowTitle(), "Kestrofon List");
    // Eight ticks are more than the six a full countdown takes, so a countdown still running would
    // have hidden the window.
    for (int i = 0; i < 8; ++i)
        early.Player().OnTick(CPlayerDlg::kTimerTick);
    EXPECT_TRUE(early.Player().PlaylistWindow()->isVisible());
    early.Player().TogglePlaylist();
    EXPECT_FALSE(early.Player().PlaylistWindow()->isVisible());

    // Closed with its close box, the window is shown again by the button.
    early.Player().TogglePlaylist();
    early.Player().PlaylistWindow()->close();
    EXPECT_FALSE(early.Player().PlaylistWindow()->isVisible());
    // Closing must clear this flag too, or the next toggle would take the window for shown and
    // hide it instead of bringing it back.
    EXPECT_EQ(early.Player().State().m_playlistShown, false);
    early.Player().TogglePlaylist();
    EXPECT_TRUE(early.Player().PlaylistWindow()->isVisible());
}

TEST(TickOrder, OrderWithinOneTickUpdateThenCountdownThenPanelThenClearKeys)
{
    SPlayerHarness h;
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    h.SetEntries({Fixture("mpeg1-l3-cbr128.mp3"), Fixture("mpeg2-l3-cbr64.mp3")});
    p.PlayCurrent();
    // Empties what the start-up and the play sent to the panel, so the front of the next take
    // belongs to the tick under test.
    h.TakePanel();
    h.m_media->m_positionMs = 7000;
    h.m_ec->PressKeys(kPanelKeyNext);
    p.OnTick(CPlayerDlg::kTimerPosition);
    // The position was read and sent before the key acted: kPanelSeconds 7 comes first.
    const auto sent = h.TakePanel();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), (std::pair<int, int>(kPanelSeconds, 7)));
    EXPECT_EQ(p.State().m_currentPath, Fixture("mpeg2-l3-cbr64.mp3"));
    EXPECT_EQ(p.State().m_autoHideCount, 1);
    // A key flag left set would still be there at the next tick, and one press of Next could skip
    // two entries.
    EXPECT_EQ(p.Panel().Link().KeyFlags(), 0);
}
