/*
 * Checks the exact commands the player window sends to the panel and how it acts on the panel's
 * keys. Each test drives the window through the harness; TakePanel then returns the commands
 * logged since its last call and empties the log, so it also marks where the next check begins.
 * OnInitDialog opens the traffic, and keys pressed on the simulator are acted on in a later
 * OnTick. The expected indicator bytes are sums of bits: 0x01 repeat list, 0x02 repeat one, 0x04
 * stopped, 0x08 paused, 0x10 playing, 0x20 shuffle, and 0x40, which joins at the end of start-up.
 */
#include "PlayerTestSupport.h"
#include "platform/ports/EcPorts.h"

using Sent = std::vector<std::pair<int, int>>;

// Both links end in the same simulator, so one expected list serves for either. The indicators go
// out twice: 0x04 for stopped, then 0x44 as the last start-up command.
TEST(PlayerPanel, StartupSequence)
{
    for (auto link : {SPlayerHarness::ELink::Port, SPlayerHarness::ELink::Driver}) {
        SPlayerHarness h(link);
        h.m_ec->PressKeys(kPanelKeyPlay); // pressed before the start: dropped
        h.Player().OnInitDialog();
        EXPECT_EQ(h.TakePanel(), (Sent{{kPanelPlayerState, 3},
                                       {kPanelDisplay, 1},
                                       {kPanelIndicators, 0x04},
                                       {kPanelSeconds, 0},
                                       {kPanelMinutes, 0},
                                       {kPanelIndicators, 0x44}}));
        EXPECT_EQ(h.Player().Panel().Indicators(), 0x44);
        EXPECT_EQ(h.Player().Panel().BlinkOn(), 1);
        // A key kept from before the start would be acted on in this tick and begin play.
        h.Player().OnTick(CPlayerDlg::kTimerTick);
        EXPECT_EQ(h.Player().State().m_playing, false);
    }
}

TEST(PlayerPanel, PlayWithRepeatListAndStopWhileStopped)
{
    SPlayerHarness h;
    h.Player().OnInitDialog();
    h.SetEntries({Fixture("mpeg1-l3-cbr128.mp3")});
    // Drops the start-up traffic, so the next check sees only what ToggleRepeatAll sends.
    h.TakePanel();
    h.Player().ToggleRepeatAll();
    EXPECT_EQ(h.TakePanel(), (Sent{{kPanelIndicators, 0x45}}));
    h.Player().PlayCurrent();
    // Play swaps 0x04 for 0x10 and leaves the repeat bit alone: 0x45 - 0x04 + 0x10 = 0x51.
    EXPECT_EQ(h.TakePanel(), (Sent{{kPanelIndicators, 0x51}}));
    h.Player().StopTrack();
    EXPECT_EQ(h.TakePanel(), (Sent{{kPanelIndicators, 0x45}, {kPanelSeconds, 0}, {kPanelMinutes, 0}}));
    h.Player().StopTrack();
    // A second stop sends the indicators again, but not the zero time.
    EXPECT_EQ(h.TakePanel(), (Sent{{kPanelIndicators, 0x45}}));
}

TEST(PlayerPanel, PauseResumeAndModes)
{
    SPlayerHarness h;
    h.Player().OnInitDialog();
    h.SetEntries({Fixture("mpeg1-l3-cbr128.mp3")});
    h.TakePanel();
    h.Player().PlayCurrent();
    h.Player().TogglePause();
    h.Player().PlayCurrent(); // resumes
    h.Player().ToggleShuffle();
    h.Player().ToggleRepeatOne();
    h.Player().ToggleRepeatAll(); // refused: nothing sent
    h.Player().ToggleRepeatOne();
    // One entry for each accepted call, in order: play 0x50, pause 0x48, resume 0x50, shuffle
    // 0x70, repeat one 0x72, repeat one off 0x70. A refused call that still sent something would
    // add a seventh.
    EXPECT_EQ(h.TakePanel(), (Sent{{kPanelIndicators, 0x50},
                                   {kPanelIndicators, 0x48},
                                   {kPanelIndicators, 0x50},
                                   {kPanelIndicators, 0x70},
                                   {kPanelIndicators, 0x72},
                                   {kPanelIndicators, 0x70}}));
    h.Player().TogglePause();
    h.TakePanel();
    h.Player().StopTrack(); // paused to stopped: 0x68 less 4
    EXPECT_EQ(h.TakePanel(), (Sent{{kPanelIndicators, 0x64}, {kPanelSeconds, 0}, {kPanelMinutes, 0}}));
}

// The indicator byte comes from the player's flags, whatever happened before the link opened: a play and a
// mode begun earlier show at the start, and go off again when they end.
TEST(PlayerPanel, IndicatorsShowAStateReachedBeforeTheStart)
{
    SPlayerHarness h;
    h.SetEntries({Fixture("mpeg1-l3-cbr128.mp3")});
    h.Player().PlayCurrent();
    h.Player().ToggleShuffle();
    h.Player().OnInitDialog();
    // The earlier play and shuffle leave no commands of their own. They show only in the start-up
    // byte: 0x10 + 0x20 = 0x30, without 0x04 because the player is not stopped.
    EXPECT_EQ(h.TakePanel(), (Sent{{kPanelPlayerState, 3},
                                   {kPanelDisplay, 1},
                                   {kPanelIndicators, 0x30},
                                   {kPanelSeconds, 0},
                                   {kPanelMinutes, 0},
                                   {kPanelIndicators, 0x70}}));
    h.Player().ToggleShuffle();
    h.Player().StopTrack();
    EXPECT_EQ(h.TakePanel(),
              (Sent{{kPanelIndicators, 0x50}, {kPanelIndicators, 0x44}, {kPanelSeconds, 0}, {kPanelMinutes, 0}}));
}

TEST(PlayerPanel, TrackNumbers)
{
    SPlayerHarness h;
    h.Player().OnInitDialog();
    std::vector<std::string> entries(1200, Fixture("mpeg1-l3-cbr128.mp3"));
    h.SetEntries(entries);
    // The track number goes out as two bytes: 300 = 1 * 256 + 44, so low 44 and high 1. Number
    // 1200 gets no track commands at all. A -1 is how TakePanel marks a command sent without data.
    struct Case {
        int entry; // 1-based track number
        Sent track;
    } cases[] = {{5, {{kPanelTrackLow, 5}, {kPanelTrackHigh, 0}}},
                 {300, {{kPanelTrackLow, 44}, {kPanelTrackHigh, 1}}},
                 {1200, {}},
                 {255, {{kPanelTrackLow, -1}, {kPanelTrackHigh, 0}}}}; // low byte 0xFF: the command goes alone
    for (const Case &c : cases) {
        h.List().SetSelected(c.entry - 1, true);
        // Selecting an entry may send commands too; they are dropped so that only SendStatus is
        // checked.
        h.TakePanel();
        h.Player().Panel().SendStatus(1, 2);
        Sent sent = h.TakePanel();
        // Guards the iterator arithmetic below: with fewer than three commands, begin() + 3 would
        // run past the end. The third command itself is not compared.
        ASSERT_GE(sent.size(), 3u);
        EXPECT_EQ(Sent(sent.begin(), sent.begin() + 2), (Sent{{kPanelSeconds, 2}, {kPanelMinutes, 1}}));
        EXPECT_EQ(Sent(sent.begin() + 3, sent.end()), c.track) << c.entry;
    }
}

TEST(PlayerPanel, PowerOffAndShutdownOnEachLink)
{
    // Only a power-off on the port link ends with player state 1; the other three cases end with
    // 0.
    struct Case {
        SPlayerHarness::ELink link;
        bool powerOff;
        Sent goodbye;
    } cases[] = {{SPlayerHarness::ELink::Port, true, {{kPanelGoodbye, 0}, {kPanelPlayerState, 1}}},
                 {SPlayerHarness::ELink::Driver, true, {{kPanelGoodbye, 0}, {kPanelPlayerState, 0}}},
                 {SPlayerHarness::ELink::Port, false, {{kPanelGoodbye, 0}, {kPanelPlayerState, 0}}},
                 {SPlayerHarness::ELink::Driver, false, {{kPanelGoodbye, 0}, {kPanelPlayerState, 0}}}};
    for (const Case &c : cases) {
        SPlayerHarness h(c.link);
        h.Player().OnInitDialog();
        // Shown first, because a window never shown would pass the isVisible check below without
        // having been closed.
        h.Player().show();
        h.TakePanel();
        c.powerOff ? h.Player().PowerOff() : h.Player().SystemShutdown();
        EXPECT_EQ(h.TakePanel(), c.goodbye);
        EXPECT_FALSE(h.Player().isVisible());
        EXPECT_EQ(h.Player().result(), QDialog::Accepted);
        if (c.powerOff) {
            // The fake clock adds up the requested sleeps without waiting, so this is the total
            // since the harness was built.
            EXPECT_EQ(h.m_clock->m_slept, std::chrono::milliseconds(100));
        }
    }
}

TEST(PlayerPanel, WithoutAControllerEverythingWorksMinusTheTraffic)
{
    SPlayerHarness h(SPlayerHarness::ELink::None);
    h.Player().OnInitDialog();
    h.SetEntries({Fixture("mpeg1-l3-cbr128.mp3")});
    h.Player().PlayCurrent();
    h.Player().ToggleShuffle();
    h.Player().OnTick(CPlayerDlg::kTimerTick);
    h.Player().StopTrack();
    h.Player().PowerOff();
    EXPECT_TRUE(h.m_ec->Commands().empty());
    EXPECT_EQ(h.Player().Panel().Indicators(), 0);
    EXPECT_EQ(h.Player().State().m_shuffle, true);
    // The refresh counter still moves with the single tick, although nothing is sent.
    EXPECT_EQ(h.Player().Panel().RefreshTick(), 1);
}

TEST(PlayerPanelKeys, ModeKeyWalksTheSixModeSets)
{
    SPlayerHarness h;
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    struct Modes {
        int shuffle, repeatOne, repeatAll;
        bool operator==(const Modes &) const = default;
    };
    // Each key press moves one row on. The seventh row equals the first, which shows the walk
    // wrapping after six; no row has both repeats on.
    const Modes expected[] = {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}};
    for (const Modes &m : expected) {
        h.m_ec->PressKeys(kPanelKeyMode);
        p.OnTick(CPlayerDlg::kTimerTick);
        EXPECT_EQ((Modes{p.State().m_shuffle, p.State().m_repeatOne, p.State().m_repeatAll}), m)
            << p.Panel().ModeStep();
        // The mask 0x23 keeps just the three mode bits, so the play state doesn't matter. Shuffle
        // with repeat list gives 0x20 + 1 = 0x21.
        EXPECT_EQ(p.Panel().Indicators() & 0x23, m.shuffle * 0x20 + m.repeatOne * 2 + m.repeatAll);
    }
}

TEST(PlayerPanelKeys, PlayStopAndSeveralKeysInOneTick)
{
    SPlayerHarness h;
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    h.SetEntries({Fixture("mpeg1-l3-cbr128.mp3"), Fixture("mpeg2-l3-cbr64.mp3")});
    h.m_ec->PressKeys(kPanelKeyStop); // stop while stopped: nothing
    p.OnTick(CPlayerDlg::kTimerTick);
    EXPECT_TRUE(h.m_media->Take().empty());

    h.m_ec->PressKeys(kPanelKeyPlay | kPanelKeyNext); // play, then next, in that order
    p.OnTick(CPlayerDlg::kTimerTick);
    const auto sent = h.m_media->Take();
    const std::string openA = "open " + Fixture("mpeg1-l3-cbr128.mp3");
    const std::string openB = "open " + Fixture("mpeg2-l3-cbr64.mp3");
    const auto a = std::find(sent.begin(), sent.end(), openA), b = std::find(sent.begin(), sent.end(), openB);
    ASSERT_NE(a, sent.end());
    ASSERT_NE(b, sent.end());
    // Both iterators point into the same list, so this compares when the two files were opened.
    // The asserts above rule out end(), which would make the comparison meaningless.
    EXPECT_LT(a, b);
    EXPECT_EQ(p.State().m_currentPath, Fixture("mpeg2-l3-cbr64.mp3"));

    h.m_ec->PressKeys(kPanelKeyPlay); // pauses
    p.OnTick(CPlayerDlg::kTimerTick);
    EXPECT_EQ(p.State().m_paused, true);
    h.m_ec->PressKeys(kPanelKeyPlay); // resumes
    p.OnTick(CPlayerDlg::kTimerTick);
    EXPECT_EQ(p.State().m_paused, false);
    h.m_ec->PressKeys(kPanelKeyStop);
    p.OnTick(CPlayerDlg::kTimerTick);
    EXPECT_EQ(p.State().m_playing, false);
}

TEST(PlayerPanelKeys, RefreshEveryFourthTickOfBothTimers)
{
    SPlayerHarness h;
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    h.TakePanel();
    // The first three ticks only count; the fourth sends the refresh and puts the counter back to
    // 0.
    for (int i = 0; i < 3; ++i)
        p.OnTick(CPlayerDlg::kTimerTick);
    EXPECT_TRUE(h.TakePanel().empty());
    p.OnTick(CPlayerDlg::kTimerTick);
    const Sent sent = h.TakePanel();
    ASSERT_GE(sent.size(), 5u);
    EXPECT_EQ(Sent(sent.begin(), sent.begin() + 5), (Sent{{kPanelPlayerState, 1},
                                                          {kPanelDisplay, 1},
                                                          {kPanelIndicators, 0x44},
                                                          {kPanelSeconds, 0},
                                                          {kPanelMinutes, 0}}));
    EXPECT_EQ(p.Panel().RefreshTick(), 0);

    // While a track plays, the position timer's ticks count too.
    h.SetEntries({Fixture("mpeg1-l3-cbr128.mp3")});
    p.PlayCurrent();
    // Counts refreshes by their player-state command, so other traffic during play doesn't disturb
    // the result. Each call also empties the log.
    auto refreshes = [&] {
        const Sent s = h.TakePanel();
        return std::count(s.begin(), s.end(), std::pair<int, int>(kPanelPlayerState, 1));
    };
    // Called for its side effect: drops what came before, including anything PlayCurrent sent.
    refreshes();
    // From 0, these three mixed ticks bring the shared counter to 3, one short of a refresh.
    p.OnTick(CPlayerDlg::kTimerPosition);
    p.OnTick(CPlayerDlg::kTimerTick);
    p.OnTick(CPlayerDlg::kTimerPosition);
    EXPECT_EQ(refreshes(), 0);
    p.OnTick(CPlayerDlg::kTimerTick);
    EXPECT_EQ(refreshes(), 1);
}
