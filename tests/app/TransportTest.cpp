#include "PlayerTestSupport.h"

#include <cstdlib>
#include <set>

using Commands = std::vector<std::string>;

namespace {
const std::string kA = Fixture("mpeg1-l3-cbr128.mp3"); // 128 kbit/s: starts at 0
const std::string kB = Fixture("mpeg2-l3-cbr64.mp3");
const std::string kC = Fixture("mpeg25-l3-cbr32.mp3");
const std::string kNoFrames = Fixture("not-an-mp3.mp3"); // bitrate 0: Next starts at 2 s

// A start sends stop and close first even when no track is open, so the same list fits a first
// play and a restart. The offset is in milliseconds: a start at two seconds reads "play 2000".
Commands TrackStart(const std::string &path, int offset)
{
    return {"stop", "close", "open " + path,
            "play " + std::to_string(offset), "status"};
}
} // namespace

class Transport : public testing::Test {
protected:
    // Must stay declared before p: members are initialised in order of declaration, and p is bound
    // to the window that h owns.
    SPlayerHarness h;
    CPlayerDlg &p = h.Player();
    void SetUp() override { h.SetEntries({kA, kB, kC}); }
    // Leaves a track open and paused with the command record emptied, so the caller sees only what
    // its own next step sends.
    void Paused()
    {
        p.PlayCurrent();
        p.TogglePause();
        h.m_media->Take();
    }
    // Pausing does not clear the playing flag: a paused track is (1, 1), a stopped one (0, 0).
    void State(bool playing, bool paused)
    {
        EXPECT_EQ(p.State().m_playing, playing);
        EXPECT_EQ(p.State().m_paused, paused);
    }
};

TEST_F(Transport, PlayFromStoppedStartsTheCurrentEntryAtZero)
{
    h.List().SetSelected(1, true);
    p.PlayCurrent();
    EXPECT_EQ(h.m_media->Take(), TrackStart(kB, 0));
    State(1, 0);
    EXPECT_EQ(p.State().m_currentPath, kB);
    EXPECT_FLOAT_EQ(p.State().m_trackLength, 180.0f);
    EXPECT_TRUE(p.PositionTimerActive());
    EXPECT_EQ(p.State().m_info.m_infoBitrate, 64);
}

TEST_F(Transport, PlayWhilePlayingRestartsAndWhilePausedResumesTheOpenTrack)
{
    p.PlayCurrent();
    h.m_media->Take();
    p.PlayCurrent();
    EXPECT_EQ(h.m_media->Take(), TrackStart(kA, 0));

    p.TogglePause();
    h.List().SetSelected(2, true); // another entry made current meanwhile
    h.m_media->Take();
    p.PlayCurrent();
    EXPECT_EQ(h.m_media->Take(), (Commands{"resume", "status"}));
    State(1, 0);
    EXPECT_EQ(p.State().m_currentPath, kC); // copied, but not opened
}

TEST_F(Transport, PauseAndResumeToggleOnlyAnOpenTrack)
{
    p.TogglePause();
    EXPECT_TRUE(h.m_media->Take().empty());
    State(0, 0);
    Paused();
    State(1, 1);
    p.TogglePause();
    // The pause button resumes with this one command, whereas PlayCurrent on a paused track also
    // asks for the status.
    EXPECT_EQ(h.m_media->Take(), (Commands{"resume"}));
    State(1, 0);
}

TEST_F(Transport, StopFromPlayingAndPausedClosesAndWhileStoppedSendsNothing)
{
    p.PlayCurrent();
    h.m_media->Take();
    p.StopTrack();
    EXPECT_EQ(h.m_media->Take(), (Commands{"stop", "close"}));
    State(0, 0);
    EXPECT_FALSE(p.PositionTimerActive());
    // Stopping puts the program's name back in the title.
    EXPECT_EQ(h.Player().TitleLabel().GetSegment(0).m_text, "Kestrofon");

    Paused();
    p.StopTrack();
    EXPECT_EQ(h.m_media->Take(), (Commands{"stop", "close"}));
    State(0, 0);

    p.StopTrack();
    EXPECT_TRUE(h.m_media->Take().empty());
}

TEST_F(Transport, NextAndPreviousWrapAndStartInEveryState)
{
    struct Case {
        int current;
        bool next;
        int expected;
    };
    // The second and fourth cases cross the ends of the three-entry list: next from 2 goes to 0,
    // previous from 0 goes to 2. The others are plain steps.
    for (const Case c : {Case{0, true, 1}, Case{2, true, 0}, Case{1, false, 0}, Case{0, false, 2}}) {
        // 0 is stopped, 1 playing, 2 paused. Only a playing track can be paused, so state 2 passes
        // through both conditions below.
        for (int state = 0; state < 3; ++state) {
            h.List().UnselectAll();
            h.List().SetSelected(c.current, true);
            // In the stopped state nothing has been played to set the path, so it is set by hand
            // to agree with the selection.
            p.Transport().SetCurrentPath(h.List().GetEntryText(c.current));
            if (state >= 1)
                p.PlayCurrent();
            if (state == 2)
                p.TogglePause();
            h.m_media->Take();
            c.next ? p.NextTrack() : p.PreviousTrack();
            const std::string expected = h.List().GetEntryText(c.expected);
            EXPECT_EQ(h.m_media->Take(), TrackStart(expected, 0)) << c.current << " state " << state;
            EXPECT_EQ(h.List().GetCurrent(), c.expected);
            EXPECT_TRUE(h.List().IsSelected(c.expected));
            EXPECT_EQ(h.List().GetSelectedCount(), 1);
            State(1, 0);
            // Returns to stopped; otherwise the next round with state 0 would begin with a track
            // still playing.
            p.StopTrack();
        }
    }
}

TEST_F(Transport, NextOnAnEmptyListReopensTheOldPath)
{
    // The list is emptied after the path is set, so Next finds no entry to replace it and starts
    // the path it still holds.
    p.Transport().SetCurrentPath(kB);
    h.List().ResetList();
    p.NextTrack();
    EXPECT_EQ(h.m_media->Take(), TrackStart(kB, 0));
    State(1, 0);
}

TEST_F(Transport, StartOffsetByBitrateForNextButNotForPlay)
{
    h.SetEntries({kA, kNoFrames, Fixture("mpeg1-l2-cbr192.mp2")});
    p.NextTrack();
    // Next moves from entry 0 to entry 1, whose bitrate reads as 0, and so skips its first two
    // seconds. Play on the same entry below begins at 0.
    EXPECT_EQ(h.m_media->Take(), TrackStart(kNoFrames, 2000));
    EXPECT_EQ(p.State().m_info.m_infoBitrate, 0);
    p.PlayCurrent();
    EXPECT_EQ(h.m_media->Take(), TrackStart(kNoFrames, 0));
    p.NextTrack();
    EXPECT_EQ(h.m_media->Take(), TrackStart(Fixture("mpeg1-l2-cbr192.mp2"), 0));
}

TEST_F(Transport, PlayOnAnEmptyListAsksForFiles)
{
    h.List().ResetList();
    p.PlayCurrent(); // cancelled
    EXPECT_EQ(h.m_dialogs->m_asked, 1);
    EXPECT_TRUE(h.m_media->Take().empty());
    State(0, 0);

    // The dialog now returns two files. Both are added to the list, and the first of them, kC, is
    // the one that starts.
    h.m_dialogs->m_files = {kC, kA};
    p.PlayCurrent();
    EXPECT_EQ(h.List().GetCount(), 2);
    EXPECT_EQ(h.m_media->Take(), TrackStart(kC, 0));

    p.StopTrack();
    h.List().ResetList();
    p.ToggleShuffle(); // shuffle never asks
    p.PlayCurrent();
    // Still two: one for the cancelled dialog and one for the dialog that gave files. Play on the
    // empty list with shuffle on added none.
    EXPECT_EQ(h.m_dialogs->m_asked, 2);
}

// A target is cut to whole seconds and never falls below the start offset: 61.9 s at 128 kbit/s
// gives 61000 ms, while 1.9 s at 320 gives 2000 because that bitrate starts at two seconds. Past
// the offset only the cut shows, as with 125.5 s giving 125000.
TEST_F(Transport, SeekTargets)
{
    struct Case {
        int bitrate;
        double seconds;
        int targetMs;
    } cases[] = {
        {128, 61.9, 61000}, {128, 0.0, 0},   {0, 1.0, 2000},
        {0, 3.0, 3000},     {320, 1.9, 2000}, {320, 125.5, 125000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CTransport::SeekTargetMs(c.seconds, CTransport::StartOffset(c.bitrate)), c.targetMs) << c.bitrate << " " << c.seconds;
}

TEST_F(Transport, ModeButtonsRefuseTheOtherRepeat)
{
    p.ToggleRepeatAll();
    p.ToggleRepeatOne();
    EXPECT_EQ(p.State().m_repeatAll, true);
    EXPECT_EQ(p.State().m_repeatOne, false);
    // Switching repeat list off frees repeat one to go on. The last call is then the refused one,
    // so repeat one stays.
    p.ToggleRepeatAll();
    p.ToggleRepeatOne();
    p.ToggleRepeatAll();
    EXPECT_EQ(p.State().m_repeatAll, false);
    EXPECT_EQ(p.State().m_repeatOne, true);
    p.ToggleShuffle();
    EXPECT_EQ(p.State().m_shuffle, true);
    p.ToggleShuffle();
    EXPECT_EQ(p.State().m_shuffle, false);
}

TEST_F(Transport, EjectOpensEveryDriveAndLeavesPlaybackAlone)
{
    h.m_drives->m_drives = {"sr0", "sr1"};
    p.PlayCurrent();
    h.m_media->Take();
    p.EjectAll();
    EXPECT_EQ(h.m_drives->m_opened, (Commands{"sr0", "sr1"}));
    EXPECT_TRUE(h.m_media->Take().empty());
    State(1, 0);
}

// The order is drawn with the C library's generator, seeded with the current
// second, exactly as a search of the places so far would draw it.
TEST_F(Transport, ShuffleOrderUsesTheSeededDrawsAndScalesToLongLists)
{
    // The first pick draws the whole order and takes its first place, which is why the position
    // afterwards is 1.
    p.Transport().PickRandom(3);
    // Seeding again with the same clock value repeats the player's draws. The clock must not move
    // between the pick and this line.
    std::srand(static_cast<unsigned>(h.m_clock->m_now));
    std::vector<int> expected;
    while (expected.size() < 3) {
        const int r = std::rand() % 3;
        // A number already placed is thrown away and drawn again: draws of 2, 2, 0, 1 give the
        // order 2, 0, 1.
        if (std::find(expected.begin(), expected.end(), r) == expected.end())
            expected.push_back(r);
    }
    EXPECT_EQ(p.State().m_shuffleOrder, expected);
    EXPECT_EQ(p.State().m_pickedIndex, expected[0]);
    EXPECT_EQ(p.State().m_shufflePos, 1);

    SPlayerHarness big;
    big.Player().Transport().PickRandom(100000);
    // A set drops duplicates, so equal sizes show that no index was drawn twice.
    std::set<int> distinct(big.Player().State().m_shuffleOrder.begin(), big.Player().State().m_shuffleOrder.end());
    EXPECT_EQ(big.Player().State().m_shuffleOrder.size(), 100000u);
    EXPECT_EQ(distinct.size(), 100000u);
}

TEST_F(Transport, RandomPicksWithRepeatListAgreeWithinASecond)
{
    p.ToggleRepeatAll();
    p.Transport().PickRandom(50); // the first pick also draws the order
    p.Transport().PickRandom(50);
    const int first = p.State().m_pickedIndex;
    // The clock has not moved since the last pick, so the same index must come again.
    p.Transport().PickRandom(50);
    EXPECT_EQ(p.State().m_pickedIndex, first);
    std::set<int> seen;
    for (int i = 0; i < 20; ++i) {
        ++h.m_clock->m_now;
        p.Transport().PickRandom(50);
        seen.insert(p.State().m_pickedIndex);
    }
    // Twenty picks from fifty may repeat, so the bound is loose; it only shows that the pick
    // changes as the seconds pass.
    EXPECT_GT(seen.size(), 5u);
}

TEST_F(Transport, ShuffleWithoutRepeatPlaysTheOrderOnceThenStops)
{
    p.ToggleShuffle();
    // A whole order drawn while stopped: the next pick starts it again.
    for (int i = 0; i < 3; ++i)
        p.Transport().PickRandom(3);
    const std::vector<int> order = p.State().m_shuffleOrder;
    p.PlayCurrent();
    std::vector<std::string> played;
    // The limit of five ends the loop even if playback fails to stop.
    for (int i = 0; i < 5 && p.State().m_playing; ++i) {
        h.m_media->Take();
        p.Transport().AdvanceAtEnd();
        if (p.State().m_playing)
            played.push_back(p.State().m_currentPath);
    }
    // The first advance starts order[0], the second order[1], and the third stops. The entry
    // started by PlayCurrent is not counted, as it was not reached by an advance.
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0], h.List().GetEntryText(order[0]));
    EXPECT_EQ(played[1], h.List().GetEntryText(order[1]));
    State(0, 0);

    // Next with the order used up stops and at once starts the order's last index.
    p.Transport().PickRandom(3);
    p.Transport().PickRandom(3);
    p.PlayCurrent();
    h.m_media->Take();
    p.NextTrack();
    EXPECT_EQ(p.State().m_currentPath, h.List().GetEntryText(order[2]));
    const Commands sent = h.m_media->Take();
    EXPECT_EQ(Commands(sent.begin(), sent.begin() + 2), (Commands{"stop", "close"}));
    State(1, 0);
}

TEST_F(Transport, AdvanceAtEndInEveryMode)
{
    struct Case {
        const char *name;
        int repeatOne, repeatAll, current;
        int expectedCurrent; // entry current afterwards
        bool playing;        // still playing afterwards
    } cases[] = {
        {"in order, middle", 0, 0, 1, 2, true},
        {"in order, last: back to first and stop", 0, 0, 2, 0, false},
        {"repeat list, last: wraps", 0, 1, 2, 0, true},
        {"repeat one, middle: replays", 1, 0, 1, 1, true},
        {"repeat one, last: replays", 1, 0, 2, 2, true},
    };
    for (const Case &c : cases) {
        // The case before may have left a track playing, and each case must begin from stopped.
        p.StopTrack();
        SetModes(p, c.repeatOne, c.repeatAll, false);
        h.List().UnselectAll();
        h.List().SetSelected(c.current, true);
        p.PlayCurrent();
        h.m_media->Take();
        p.Transport().AdvanceAtEnd();
        EXPECT_EQ(h.List().GetCurrent(), c.expectedCurrent) << c.name;
        EXPECT_EQ(p.State().m_currentPath, h.List().GetEntryText(c.expectedCurrent)) << c.name;
        EXPECT_EQ(p.State().m_playing, c.playing) << c.name;
        if (c.playing)
            EXPECT_EQ(h.m_media->Take(), TrackStart(p.State().m_currentPath, 0)) << c.name;
        else
            EXPECT_EQ(p.TitleLabel().GetSegment(0).m_text, "Kestrofon") << c.name;
    }
    // Repeat one wins over shuffle.
    SetModes(p, true, false, true);
    h.List().SetSelected(1, true);
    p.PlayCurrent();
    p.Transport().AdvanceAtEnd();
    EXPECT_EQ(p.State().m_currentPath, kB);
    // Repeat one replays the entry without going through shuffle, so no order has been made ready.
    EXPECT_EQ(p.State().m_shuffleReady, false);
}

TEST_F(Transport, ShuffleWithRepeatListNeverStops)
{
    SetModes(p, false, true, true);
    p.PlayCurrent();
    // Ten advances go well past the three entries, and the clock moves each time so that the picks
    // can differ.
    for (int i = 0; i < 10; ++i) {
        ++h.m_clock->m_now;
        p.Transport().AdvanceAtEnd();
        ASSERT_EQ(p.State().m_playing, true);
    }
}

TEST_F(Transport, AnEntryBeyondTheListKeepsThePreviousPath)
{
    p.ToggleShuffle();
    p.Transport().PickRandom(3); // order for three entries; the next pick takes its second place
    h.SetEntries({kA});          // the list shrank
    p.Transport().SetCurrentPath(kC);
    const int first = p.State().m_shuffleOrder[1];
    p.NextTrack();
    // Only index 0 still exists in the shortened list. If the order's second place is 1 or 2, no
    // entry is found and the path stays kC; which case occurs depends on the draw.
    EXPECT_EQ(p.State().m_currentPath, first == 0 ? kA : kC);
}

TEST_F(Transport, AdvanceOnAnEmptiedList)
{
    const Commands replay = TrackStart(kB, 0), stop = {"stop", "close"}, nothing = {};
    struct Case {
        const char *name;
        int repeatOne, repeatAll, shuffle;
        Commands sent;
        bool playing;
    } cases[] = {{"in order: stops", 0, 0, 0, stop, false},
                 {"repeat list: the old path again", 0, 1, 0, replay, true},
                 {"repeat one: the old path again", 1, 0, 0, replay, true},
                 {"shuffle: the advance ends there", 0, 0, 1, nothing, true}};
    for (const Case &c : cases) {
        // The round before emptied the list, so it is filled again before a track is started.
        h.SetEntries({kA, kB, kC});
        p.StopTrack();
        SetModes(p, c.repeatOne, c.repeatAll, c.shuffle);
        h.List().SetSelected(1, true);
        p.PlayCurrent();
        h.List().ResetList();
        h.m_media->Take();
        p.Transport().AdvanceAtEnd();
        EXPECT_EQ(p.State().m_currentPath, kB) << c.name;
        EXPECT_EQ(h.m_media->Take(), c.sent) << c.name;
        EXPECT_EQ(p.State().m_playing, c.playing) << c.name;
    }
}

// An order built for a shorter list ends with its own places; entries added
// later are not reached by it.
TEST_F(Transport, ShuffleOrderOfAShorterListEndsWithItsPlaces)
{
    p.ToggleShuffle();
    for (int i = 0; i < 3; ++i) // a whole order for three entries drawn
        p.Transport().PickRandom(3);
    h.SetEntries({kA, kB, kC, kA, kB});
    p.PlayCurrent();
    int started = 0;
    for (int i = 0; i < 6 && p.State().m_playing; ++i) {
        p.Transport().AdvanceAtEnd();
        started += p.State().m_playing;
        // Places come from the order drawn for three entries, so indices 3 and 4 of the longer
        // list must not turn up.
        ASSERT_LT(p.State().m_pickedIndex, 3);
    }
    // The order was used up beforehand, so the first advance begins it again. Two advances start
    // tracks and the third stops, just as with a three-entry list.
    EXPECT_EQ(started, 2);
    EXPECT_EQ(p.State().m_playing, false);
}

// The end of the session while Play's file dialog is open ends the player:
// no timer runs on and no track starts afterwards.
TEST_F(Transport, SessionEndWhileTheAddFilesDialogIsOpen)
{
    SPlayerHarness port;
    CPlayerDlg &q = port.Player();
    q.OnInitDialog();
    q.show();
    // An empty list is what makes Play open the file dialog.
    port.List().ResetList();
    port.m_dialogs->m_files = {kA};
    // Runs in the middle of PlayCurrent, which afterwards still receives kA from the dialog and
    // must not start it.
    port.m_dialogs->m_whileOpen = [&] {
        q.OnTick(CPlayerDlg::kTimerTick);
        q.SystemShutdown();
        // Drops what was drawn before and during the shutdown, so the check below sees only what
        // the later tick and the rest of PlayCurrent draw.
        port.TakePanel();
        q.OnTick(CPlayerDlg::kTimerTick);
    };
    q.PlayCurrent();
    EXPECT_EQ(q.State().m_playing, false);
    EXPECT_TRUE(port.m_media->Take().empty());
    EXPECT_TRUE(port.TakePanel().empty());
    EXPECT_FALSE(q.TickTimerActive());
    EXPECT_FALSE(q.PositionTimerActive());
    EXPECT_FALSE(q.isVisible());
}
