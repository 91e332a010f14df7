// The transport rules without a window: no QApplication, no widget. The rules
// run over the platform bundle with a scripted media service, the panel over
// the embedded-controller simulator, and a view that records what it is asked
// to show.
#include "app/Transport.h"
#include "platform/media/IMediaNotifyTarget.h"
#include "platform/media/MediaCodes.h"
#include "panel/PanelPresenter.h"
#include "platform/ports/EcSimulator.h"
#include "playlist/PlaylistModel.h"
#include "support/ScriptedPlayback.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using Commands = std::vector<std::string>;

namespace
{
std::string Fixture(const char *name)
{
    const char *dir = std::getenv("KESTROFON_FIXTURES");
    return std::string(dir ? dir : "tests/fixtures") + "/" + name;
}

class CFixedClock : public ISystemClock
{
  public:
    std::time_t CurrentSecond() override { return 1765768923; }
    void Sleep(std::chrono::milliseconds) override {}
};

class CNoDrives : public ICdromDrives
{
  public:
    std::vector<std::string> ListDrives() override { return {}; }
    int OpenDoor(const std::string &) override { return 0; }
};

class CRecordingView : public ITransportView
{
  public:
    void ShowTitle(const std::string &text) override { m_title = text; }
    void ShowFailure(const std::string &text) override { m_failure = text; }
    void ShowElapsed(const std::string &text) override { m_elapsed = text; }
    void ShowPosition(double) override {}
    void PrepareTimeReadout(float lengthSeconds) override { m_range = lengthSeconds; }
    void AllowSeekDrag(bool allowed) override { m_seekDrag = allowed; }
    void StartPositionTimer() override { m_positionTimer = true; }
    void StopPositionTimer() override { m_positionTimer = false; }
    void RedrawList() override { ++m_redraws; }
    void ModeRefused(EMode mode) override { m_refused.push_back(mode); }
    bool AddFiles() override
    {
        ++m_addFilesAsked;
        return false;
    }
    bool Ending() const override { return false; }
    void Notify(IPlayerNotices::EChange change) override { m_notices.push_back(change); }

    std::string m_title = "Kestrofon";
    std::string m_failure;
    std::string m_elapsed;
    float m_range = 0.0f;
    bool m_seekDrag = false;
    bool m_positionTimer = false;
    int m_redraws = 0;
    int m_addFilesAsked = 0;
    std::vector<EMode> m_refused;
    std::vector<IPlayerNotices::EChange> m_notices;
};

// The panel reads the flags from the rules, as the player window does.
class CRulesPanelPlayer : public IPanelPlayer
{
  public:
    SFlags PanelFlags() const override
    {
        const SPlayerState &s = m_transport->State();
        return {s.m_playing, s.m_paused, s.m_repeatOne, s.m_repeatAll, s.m_shuffle};
    }
    int PanelTrackNumber() const override { return 1; }
    void RunPanelCommand(EKeyCommand) override {}
    void ToggleModeImage(EKeyCommand) override {}
    void RefreshPictures() override {}
    void RepaintPictures() override {}
    const CTransport *m_transport = nullptr;
};

enum class EState { Stopped, Playing, Paused };
enum class EEvent { Play, Pause, Stop, Next, Previous };

const char *Name(EState s)
{
    return s == EState::Stopped ? "stopped" : s == EState::Playing ? "playing" : "paused";
}

const char *Name(EEvent e)
{
    const char *names[] = {"Play", "Pause", "Stop", "Next", "Previous"};
    return names[static_cast<int>(e)];
}

struct SRules {
    SRules()
    {
        auto media = std::make_unique<CScriptedPlayback>();
        m_media = media.get();
        m_platform.m_media = std::move(media);
        m_platform.m_clock = std::make_unique<CFixedClock>();
        m_platform.m_random = std::make_unique<CRandom>();
        m_platform.m_drives = std::make_unique<CNoDrives>();
        m_panelPlayer.m_transport = &m_transport; // the panel reads the flags from its start on
        m_panel.Start();
        for (const char *name : {"mpeg1-l3-cbr128.mp3", "mpeg2-l3-cbr64.mp3", "mpeg25-l3-cbr32.mp3"})
            m_list.AddEntry(Fixture(name));
        m_list.SetSelected(0, true);
    }

    void Reach(EState state)
    {
        if (state != EState::Stopped)
            m_transport.PlayCurrent();
        if (state == EState::Paused)
            m_transport.TogglePause();
        m_media->Take();
    }

    void Run(EEvent event)
    {
        switch (event) {
        case EEvent::Play:
            return m_transport.PlayCurrent();
        case EEvent::Pause:
            return m_transport.TogglePause();
        case EEvent::Stop:
            return m_transport.StopTrack();
        case EEvent::Next:
            return m_transport.NextTrack();
        case EEvent::Previous:
            return m_transport.PreviousTrack();
        }
    }

    EState Now() const
    {
        const SPlayerState &s = m_transport.State();
        return !s.m_playing ? EState::Stopped : s.m_paused ? EState::Paused : EState::Playing;
    }

    SPlayerPlatform m_platform;
    CScriptedPlayback *m_media = nullptr;
    std::shared_ptr<CEcSimulator> m_ec = std::make_shared<CEcSimulator>();
    CRulesPanelPlayer m_panelPlayer;
    // The port link of the old system family: always usable.
    CPanelPresenter m_panel{{true, 4, 10, CPanelLink::kPlatformWindows}, m_ec, nullptr,
                            [](std::chrono::milliseconds) {}, m_panelPlayer};
    CPlaylistModel m_list;
    CRecordingView m_view;
    CTransport m_transport{m_platform, m_list, m_panel, m_view};
};

Commands Start(const std::string &path)
{
    return {"stop", "close", "open " + path, "play 0",
            "status"};
}
} // namespace

// Every transport event in every play state: the state it leads to, the
// media commands it sends, the indicator byte the panel holds afterwards and
// the entry that is current.
TEST(TransportRules, EveryEventInEveryState)
{
    const std::string a = Fixture("mpeg1-l3-cbr128.mp3"), b = Fixture("mpeg2-l3-cbr64.mp3"),
                      c = Fixture("mpeg25-l3-cbr32.mp3");
    const Commands none, close = {"stop", "close"};
    constexpr int kBlink = CPanelPresenter::kBlinkBit;
    const int stopped = CPanelPresenter::kStoppedBit | kBlink, playing = CPanelPresenter::kPlayingBit | kBlink,
              paused = CPanelPresenter::kPausedBit | kBlink;
    struct Case {
        EState from;
        EEvent event;
        EState to;
        Commands sent;
        int indicators;
        std::string current;
    } cases[] = {
        {EState::Stopped, EEvent::Play, EState::Playing, Start(a), playing, a},
        {EState::Playing, EEvent::Play, EState::Playing, Start(a), playing, a}, // starts again
        {EState::Paused, EEvent::Play, EState::Playing, {"resume", "status"}, playing, a},
        {EState::Stopped, EEvent::Pause, EState::Stopped, none, stopped, ""},
        {EState::Playing, EEvent::Pause, EState::Paused, {"pause"}, paused, a},
        {EState::Paused, EEvent::Pause, EState::Playing, {"resume"}, playing, a},
        {EState::Stopped, EEvent::Stop, EState::Stopped, none, stopped, ""},
        {EState::Playing, EEvent::Stop, EState::Stopped, close, stopped, a},
        {EState::Paused, EEvent::Stop, EState::Stopped, close, stopped, a},
        {EState::Stopped, EEvent::Next, EState::Playing, Start(b), playing, b},
        {EState::Playing, EEvent::Next, EState::Playing, Start(b), playing, b},
        {EState::Paused, EEvent::Next, EState::Playing, Start(b), playing, b}, // closed, not resumed
        {EState::Stopped, EEvent::Previous, EState::Playing, Start(c), playing, c}, // wraps to the last
        {EState::Playing, EEvent::Previous, EState::Playing, Start(c), playing, c},
        {EState::Paused, EEvent::Previous, EState::Playing, Start(c), playing, c},
    };
    for (const Case &t : cases) {
        SRules r;
        r.Reach(t.from);
        r.Run(t.event);
        const std::string where = std::string(Name(t.from)) + " + " + Name(t.event);
        EXPECT_EQ(r.Now(), t.to) << where;
        EXPECT_EQ(r.m_media->Take(), t.sent) << where;
        EXPECT_EQ(r.m_panel.Indicators(), t.indicators) << where;
        EXPECT_EQ(r.m_ec->State().indicators, t.indicators) << where; // and the panel shows it
        EXPECT_EQ(r.m_transport.State().m_currentPath, t.current) << where;
        EXPECT_EQ(r.m_view.m_positionTimer, t.to != EState::Stopped) << where;
        EXPECT_EQ(r.m_view.m_title, t.to == EState::Stopped ? "Kestrofon" : r.m_transport.State().m_scrollTitle)
            << where;
    }
}

// The modes: each press flips its mode and indicator bit; a repeat mode is
// refused while the other is on, and the view hears of the refusal.
TEST(TransportRules, ModesAndTheirRefusals)
{
    using EMode = ITransportView::EMode;
    struct Case {
        bool repeatOne, repeatAll; // before
        EMode pressed;
        bool refused;
    } cases[] = {
        {false, false, EMode::RepeatOne, false}, {false, false, EMode::RepeatAll, false},
        {true, false, EMode::RepeatAll, true},   {false, true, EMode::RepeatOne, true},
        {true, false, EMode::RepeatOne, false},  {false, true, EMode::Shuffle, false},
    };
    for (const Case &c : cases) {
        SRules r;
        if (c.repeatOne)
            r.m_transport.ToggleRepeatOne();
        if (c.repeatAll)
            r.m_transport.ToggleRepeatAll();
        const SPlayerState before = r.m_transport.State();
        const int indicators = r.m_panel.Indicators();
        c.pressed == EMode::RepeatOne   ? r.m_transport.ToggleRepeatOne()
        : c.pressed == EMode::RepeatAll ? r.m_transport.ToggleRepeatAll()
                                        : r.m_transport.ToggleShuffle();
        const SPlayerState &after = r.m_transport.State();
        const int row = static_cast<int>(&c - cases);
        EXPECT_EQ(r.m_view.m_refused, c.refused ? std::vector<EMode>{c.pressed} : std::vector<EMode>{}) << row;
        const bool flipped[] = {after.m_repeatOne != before.m_repeatOne, after.m_repeatAll != before.m_repeatAll,
                                after.m_shuffle != before.m_shuffle};
        const int bits[] = {CPanelPresenter::kRepeatOneBit, CPanelPresenter::kRepeatAllBit,
                            CPanelPresenter::kShuffleBit};
        const int mode = static_cast<int>(c.pressed);
        for (int m = 0; m < 3; ++m)
            EXPECT_EQ(flipped[m], m == mode && !c.refused) << row << " mode " << m;
        const bool on = mode == 0 ? after.m_repeatOne : mode == 1 ? after.m_repeatAll : after.m_shuffle;
        EXPECT_EQ(r.m_panel.Indicators() - indicators, c.refused ? 0 : on ? bits[mode] : -bits[mode]) << row;
        EXPECT_FALSE(after.m_repeatOne && after.m_repeatAll) << row;
    }
}

// The 1-second tick: the position shown, and at the end the advance (here to
// the next entry), with the readout cleared first.
TEST(TransportRules, PositionTickShowsTheTimeAndAdvancesAtTheEnd)
{
    SRules r;
    r.m_transport.PlayCurrent();
    r.m_media->Take();
    r.m_media->m_positionMs = 61999;
    r.m_transport.UpdatePosition();
    EXPECT_EQ(r.m_transport.State().m_elapsedText, "1:01");
    EXPECT_EQ(r.m_ec->State().minutes, 1);
    EXPECT_EQ(r.m_ec->State().seconds, 1);
    EXPECT_EQ(r.m_media->Take(), Commands{"status"});

    r.m_media->m_positionMs = 179999; // + 1 ms reaches the length
    r.m_transport.UpdatePosition();
    EXPECT_EQ(r.m_transport.State().m_currentPath, Fixture("mpeg2-l3-cbr64.mp3"));
    EXPECT_EQ(r.m_transport.State().m_elapsedText, "");
    EXPECT_TRUE(r.m_view.m_positionTimer); // started again for the new track

    r.m_transport.TogglePause(); // paused: the tick reads nothing
    r.m_media->Take();
    r.m_transport.UpdatePosition();
    EXPECT_TRUE(r.m_media->Take().empty());
}

// A file the service is still opening has no length yet: the tick reads it
// until it comes, and no end test runs before. An open that fails answers its
// error, and the track ends at that tick, as one that failed at once.
TEST(TransportRules, ALengthStillBeingOpenedIsReadByTheTickAndHoldsTheEndBack)
{
    SRules r;
    r.m_media->m_opening = true;
    r.m_transport.PlayCurrent();
    EXPECT_TRUE(r.m_transport.State().m_trackLengthPending);
    EXPECT_EQ(r.m_transport.State().m_trackLengthMs, 0.0);
    r.m_transport.SeekBy(5.0); // not held at a length of 0: the service keeps it within the track
    EXPECT_EQ(r.m_media->Take().back(), "play 5000");
    r.m_view.m_notices.clear();
    r.m_transport.UpdatePosition(); // position 0 would end a track of length 0
    EXPECT_EQ(r.m_transport.State().m_currentPath, Fixture("mpeg1-l3-cbr128.mp3"));
    EXPECT_TRUE(r.m_view.m_positionTimer);
    EXPECT_EQ(r.m_media->Take(), (Commands{"status"}));
    EXPECT_TRUE(r.m_view.m_notices.empty());

    r.m_media->m_opening = false; // the open has ended
    r.m_transport.UpdatePosition();
    EXPECT_FALSE(r.m_transport.State().m_trackLengthPending);
    EXPECT_FLOAT_EQ(r.m_view.m_range, 180.0f);
    EXPECT_EQ(r.m_view.m_notices, std::vector<IPlayerNotices::EChange>{IPlayerNotices::EChange::Track});
    r.m_transport.UpdatePosition();
    EXPECT_EQ(r.m_media->Take(), (Commands{"status", "status"}));
    r.m_media->m_positionMs = 179999;
    r.m_transport.UpdatePosition();
    EXPECT_EQ(r.m_transport.State().m_currentPath, Fixture("mpeg2-l3-cbr64.mp3"));

    r.m_media->m_opening = true;
    r.m_media->m_positionMs = 0;
    r.m_transport.NextTrack();
    EXPECT_TRUE(r.m_transport.State().m_trackLengthPending);
    r.m_media->m_opening = false;
    r.m_media->m_error = kMediaErrNotMpegAudio;
    r.m_transport.UpdatePosition();
    EXPECT_FALSE(r.m_transport.State().m_trackLengthPending);
    EXPECT_EQ(r.m_transport.State().m_currentPath, Fixture("mpeg1-l3-cbr128.mp3")) << "ended, and the rule went on";
}

// An entry that cannot be played is passed over at the next tick, as it
// always was, but no longer in silence: said once on standard error, and
// greyed in the list with the reason until it plays.
TEST(TransportRules, AnEntryThatCannotBePlayedIsSaidOnceMarkedAndPassedOver)
{
    SRules r;
    const std::string a = Fixture("mpeg1-l3-cbr128.mp3"), b = Fixture("mpeg2-l3-cbr64.mp3");
    r.m_media->m_unplayable = {a};
    testing::internal::CaptureStderr();
    r.m_transport.PlayCurrent();
    r.m_transport.UpdatePosition();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "kestrofon: not played: " + a + ": not audio that this player can play\n");
    ASSERT_NE(r.m_list.EntryProblem(a), nullptr);
    EXPECT_EQ(*r.m_list.EntryProblem(a), "not audio that this player can play");
    EXPECT_EQ(r.m_transport.State().m_currentPath, b) << "passed over";
    EXPECT_TRUE(r.m_transport.State().m_playing);
    EXPECT_EQ(r.m_list.EntryProblem(b), nullptr);

    // Met again, it is passed over without a second word.
    testing::internal::CaptureStderr();
    r.m_transport.PreviousTrack();
    r.m_transport.UpdatePosition();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(r.m_transport.State().m_currentPath, b);

    // Once it plays, it is no longer marked.
    r.m_media->m_unplayable.clear();
    r.m_transport.PreviousTrack();
    EXPECT_EQ(r.m_transport.State().m_currentPath, a);
    EXPECT_EQ(r.m_list.EntryProblem(a), nullptr);
}

// An output that cannot be opened is not the entry's fault: the player stops,
// shows why for a moment, and a later Play plays once the output is back. A
// service that opens in the background says it in its status at the tick.
TEST(TransportRules, AnOutputThatCannotBeOpenedStopsThePlayerAndSaysWhy)
{
    SRules r;
    r.m_media->m_playResult = kMediaErrOutput;
    testing::internal::CaptureStderr();
    r.m_transport.PlayCurrent();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "kestrofon: cannot play: the audio output cannot be opened\n");
    EXPECT_FALSE(r.m_transport.State().m_playing);
    EXPECT_EQ(r.m_view.m_failure, "Kestrofon: the audio output cannot be opened");
    EXPECT_FALSE(r.m_view.m_positionTimer);
    EXPECT_EQ(r.m_list.EntryProblem(Fixture("mpeg1-l3-cbr128.mp3")), nullptr) << "the entry is not to blame";

    r.m_media->m_playResult = kMediaOk;
    r.m_transport.PlayCurrent();
    EXPECT_TRUE(r.m_transport.State().m_playing);
    EXPECT_TRUE(r.m_view.m_positionTimer);

    r.m_view.m_failure.clear();
    r.m_media->m_error = kMediaErrOutput; // the play kept for a background open failed
    testing::internal::CaptureStderr();
    r.m_transport.UpdatePosition();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(r.m_transport.State().m_playing);
    EXPECT_EQ(r.m_view.m_failure, "Kestrofon: the audio output cannot be opened");
    EXPECT_EQ(r.m_transport.State().m_currentPath, Fixture("mpeg1-l3-cbr128.mp3")) << "not passed over";
}

// The 650 ms tick's countdown: five captions, then the hide, then nothing;
// ending it by hand at any count before the hide stops it.
TEST(TransportRules, AutoHideCountdown)
{
    using EAction = CTransport::SAutoHideStep::EAction;
    SRules r;
    for (int left = 5; left >= 1; --left) {
        const CTransport::SAutoHideStep step = r.m_transport.AutoHideTick();
        EXPECT_EQ(step.m_action, EAction::Count);
        EXPECT_EQ(step.m_secondsLeft, left);
    }
    EXPECT_EQ(r.m_transport.AutoHideTick().m_action, EAction::Hide);
    EXPECT_EQ(r.m_transport.AutoHideTick().m_action, EAction::None);
    EXPECT_FALSE(r.m_transport.EndAutoHide());

    SRules early;
    early.m_transport.AutoHideTick();
    EXPECT_TRUE(early.m_transport.EndAutoHide());
    EXPECT_EQ(early.m_transport.AutoHideTick().m_action, EAction::None);
}

// Play on an empty list asks for files unless shuffle is on; nothing starts
// when none are added.
TEST(TransportRules, PlayOnAnEmptyListAsksForFilesUnlessShuffling)
{
    for (const bool shuffle : {false, true}) {
        SRules r;
        r.m_list.ResetList();
        if (shuffle)
            r.m_transport.ToggleShuffle();
        r.m_transport.PlayCurrent();
        EXPECT_EQ(r.m_view.m_addFilesAsked, shuffle ? 0 : 1);
        EXPECT_EQ(r.Now(), EState::Stopped);
        EXPECT_TRUE(r.m_media->Take().empty());
    }
}

namespace
{
class CNoTarget final : public IMediaNotifyTarget
{
  public:
    void OnMediaNotify(int) override {}
};
} // namespace

// Gapless play: at the end of decoding the end-of-track rule's entry is handed over, and shown (without media
// commands) when the service says it is heard; where the rule stops, the setting is off or the service
// cannot follow on, nothing is handed over and the end test acts as before.
TEST(TransportRules, TheEndOfDecodingQueuesTheRulesNextEntry)
{
    struct SCase {
        const char *name;
        int current;
        bool repeatOne, repeatAll, gapless;
        int continueResult;
        int queued;   // -1: nothing
        int prepared; // opened ahead once the track's own open is done; -1: nothing
    };
    const SCase cases[] = {
        {"next", 0, false, false, true, kMediaOk, 1, 1},
        {"repeat one", 1, true, false, true, kMediaOk, 1, 1},
        {"repeat list at the last", 2, false, true, true, kMediaOk, 0, 0},
        {"stop at the last", 2, false, false, true, kMediaOk, -1, -1},
        {"setting off", 0, false, false, false, kMediaOk, -1, -1},
        {"another format", 0, false, false, true, kMediaErrNotReady, -1, 1},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        SRules r;
        CNoTarget target;
        r.m_transport.SetMediaNotifyTarget(&target);
        r.m_transport.SetGapless(c.gapless);
        r.m_media->m_continueResult = c.continueResult;
        r.m_list.SetSelected(0, false);
        r.m_list.SetSelected(c.current, true);
        if (c.repeatOne)
            r.m_transport.ToggleRepeatOne();
        if (c.repeatAll)
            r.m_transport.ToggleRepeatAll();
        r.Reach(EState::Playing);
        const std::string before = r.m_transport.State().m_currentPath;
        EXPECT_EQ(r.m_media->m_prepared,
                  c.prepared < 0 ? Commands{} : Commands{r.m_list.GetEntryText(c.prepared)});

        r.m_transport.OnMediaNotice(kMediaNotifyDecoded);
        const bool asked = c.gapless && c.queued >= 0;
        const Commands sent = r.m_media->Take();
        if (asked || c.continueResult != kMediaOk) {
            EXPECT_EQ(sent.size(), c.gapless ? 1u : 0u);
        }
        EXPECT_EQ(r.m_transport.State().m_queuedIndex, c.continueResult == kMediaOk ? c.queued : -1);
        // Nothing shows before the continuation is heard.
        EXPECT_EQ(r.m_transport.State().m_currentPath, before);
        EXPECT_EQ(r.m_list.GetCurrent(), c.current);
        if (r.m_transport.State().m_queuedIndex < 0)
            continue;
        EXPECT_EQ(sent, Commands{"continue " + r.m_list.GetEntryText(c.queued)});

        r.m_media->m_lengthMs = 4000;
        r.m_view.m_elapsed = "0:03";
        r.m_transport.OnMediaNotice(kMediaNotifyContinued);
        EXPECT_EQ(r.m_media->Take(), (Commands{"status", "status"}));
        EXPECT_EQ(r.m_list.GetCurrent(), c.queued);
        EXPECT_EQ(r.m_transport.State().m_currentPath, r.m_list.GetEntryText(c.queued));
        EXPECT_EQ(r.m_view.m_title, r.m_transport.State().m_scrollTitle);
        EXPECT_EQ(r.m_view.m_elapsed, "0:00");
        EXPECT_FLOAT_EQ(r.m_view.m_range, 4.0f);
        EXPECT_EQ(r.m_transport.State().m_queuedIndex, -1);
    }
}

// A command drops what is queued, so a late notice of it shows nothing; with nothing heard at the end, the
// end test starts the queued entry itself one tick later.
TEST(TransportRules, CommandsDropTheQueueAndTheEndTestIsTheSafetyNet)
{
    const std::string b = Fixture("mpeg2-l3-cbr64.mp3");
    {
        SRules r;
        CNoTarget target;
        r.m_transport.SetMediaNotifyTarget(&target);
        r.Reach(EState::Playing);
        r.m_transport.OnMediaNotice(kMediaNotifyDecoded);
        ASSERT_EQ(r.m_transport.State().m_queuedIndex, 1);
        r.m_transport.SeekTo(1.0);
        EXPECT_EQ(r.m_transport.State().m_queuedIndex, -1);
        r.m_transport.OnMediaNotice(kMediaNotifyContinued);
        EXPECT_EQ(r.m_list.GetCurrent(), 0);
    }
    SRules r;
    CNoTarget target;
    r.m_transport.SetMediaNotifyTarget(&target);
    r.Reach(EState::Playing);
    r.m_transport.OnMediaNotice(kMediaNotifyDecoded);
    r.m_media->Take();
    r.m_media->m_positionMs = 180000;
    r.m_transport.UpdatePosition();
    EXPECT_EQ(r.m_list.GetCurrent(), 0) << "one tick's grace";
    EXPECT_EQ(r.m_media->Take(), Commands{"status"});
    r.m_transport.UpdatePosition();
    EXPECT_EQ(r.m_list.GetCurrent(), 1);
    Commands expected = {"status"};
    for (const std::string &command : Start(b))
        expected.push_back(command);
    EXPECT_EQ(r.m_media->Take(), expected);

    // A continuation that the service says cannot follow after all gets no grace: the end test starts it.
    SRules s;
    s.m_transport.SetMediaNotifyTarget(&target);
    s.Reach(EState::Playing);
    s.m_transport.OnMediaNotice(kMediaNotifyDecoded);
    s.m_transport.OnMediaNotice(kMediaNotifyNotContinued);
    s.m_media->m_positionMs = 180000;
    s.m_transport.UpdatePosition();
    EXPECT_EQ(s.m_list.GetCurrent(), 1);
    EXPECT_EQ(s.m_transport.State().m_currentPath, b);
}
