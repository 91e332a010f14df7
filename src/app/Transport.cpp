// Transport commands and play modes: which entry plays next, and how the play
// state flags change. The flags change as if every start succeeded; a failed
// one is found by the track's start or the next position update.
#include "app/Transport.h"

#include "panel/PanelPresenter.h"
#include "platform/media/MediaCodes.h"
#include "playlist/PlaylistModel.h"
#include "trackinfo/TrackDescription.h"

#include <algorithm>
#include <cmath>

namespace
{
// The largest whole-second target whose milliseconds fit a 32-bit int.
constexpr double kMaxSeekSeconds = 2147483.0;
} // namespace

CTransport::CTransport(SPlayerPlatform &platform, CPlaylistModel &list, CPanelPresenter &panel, ITransportView &view)
    : m_platform(platform), m_list(list), m_panel(panel), m_view(view)
{
}

// Takes the path of an entry. An index that does not exist (the list shrank
// meanwhile) changes nothing, so the previous path plays again.
void CTransport::CopyEntryText(int index)
{
    if (index >= 0 && index < m_list.GetCount())
        m_state.m_currentPath = m_list.GetEntryText(index);
}

void CTransport::PlayCurrent()
{
    m_view.AllowSeekDrag(true);
    bool haveEntry = m_list.GetCount() > 0;
    if (!haveEntry && !m_state.m_shuffle) {
        haveEntry = m_view.AddFiles();
        if (m_view.Ending()) // the session ended while the dialog was open
            return;
    }
    if (haveEntry) {
        const int cur = m_list.GetCurrent();
        m_list.SetSelected(cur, false);
        m_list.SetSelected(cur, true);
        CopyEntryText(cur);
    }
    if (m_list.GetCount() == 0)
        return;
    m_panel.IndicatePlaying();
    m_view.RedrawList();
    StartCurrent();
    BeginTracking();
}

void CTransport::StartCurrent()
{
    if (m_state.m_paused) {
        m_platform.m_media->Resume();
        m_state.m_paused = false;
        return;
    }
    CloseTrack();
    LoadTrackInfoWhileOpening(m_state.m_currentPath);
    m_view.ShowTitle(m_state.m_scrollTitle);
    PlayFrom(0);
    m_state.m_playing = true;
}

// Next and Previous differ only in the entry they choose; both then start it
// in every play state (a paused track is closed, not resumed).
void CTransport::ChooseStepEntry(EStep step)
{
    const int n = m_list.GetCount();
    const int cur = m_list.GetCurrent();
    int chosen = -1;
    if (m_state.m_shuffle) {
        if (n > 0) {
            PickRandom(n);
            chosen = m_state.m_pickedIndex;
        }
    } else if (step == EStep::Next) {
        if (cur < n - 1)
            chosen = cur + 1;
        else if (n > 0)
            chosen = 0;
    } else if (n > 0) {
        chosen = cur != 0 ? cur - 1 : n - 1;
    }
    if (chosen < 0)
        return;
    m_list.SetSelected(cur, false);
    if (chosen < m_list.GetCount()) {
        m_list.SetSelected(chosen, true);
        m_state.m_currentPath = m_list.GetEntryText(chosen);
    }
}

void CTransport::StartChosenEntry()
{
    m_panel.IndicatePlaying();
    m_view.RedrawList();
    CloseTrack();
    LoadTrackInfoWhileOpening(m_state.m_currentPath);
    m_view.ShowTitle(m_state.m_scrollTitle);
    PlayFrom(StartOffset());
    m_state.m_playing = true;
    m_state.m_paused = false;
    BeginTracking();
}

void CTransport::NextTrack()
{
    m_view.AllowSeekDrag(true);
    ChooseStepEntry(EStep::Next);
    StartChosenEntry();
}

void CTransport::PreviousTrack()
{
    m_view.AllowSeekDrag(true);
    ChooseStepEntry(EStep::Previous);
    StartChosenEntry();
}

void CTransport::StopTrack()
{
    m_state.m_paused = false;
    m_panel.IndicateStopped();
    if (m_state.m_playing) {
        CloseTrack();
        m_view.ShowTitle(kIdleTitle);
        ShowElapsed({});
        m_view.AllowSeekDrag(false);
        m_view.StopPositionTimer();
        m_panel.ResetTime();
        m_state.m_playing = false;
    }
    m_view.Notify(IPlayerNotices::EChange::State);
}

void CTransport::TogglePause()
{
    if (m_state.m_playing && !m_state.m_paused) {
        m_platform.m_media->Pause();
        DropContinuation();
        m_state.m_paused = true;
        m_panel.SendIndicators();
    } else if (m_state.m_playing && m_state.m_paused) {
        m_platform.m_media->Resume();
        m_state.m_paused = false;
        m_panel.SendIndicators();
    }
    m_view.Notify(IPlayerNotices::EChange::State);
}

// Flips a mode flag; the panel shows it.
void CTransport::FlipMode(bool &flag)
{
    flag = !flag;
    m_panel.SendIndicators();
    m_view.Notify(IPlayerNotices::EChange::Modes);
}

void CTransport::ToggleRepeatAll()
{
    if (m_state.m_repeatOne) {
        m_view.ModeRefused(ITransportView::EMode::RepeatAll);
        return;
    }
    FlipMode(m_state.m_repeatAll);
}

void CTransport::ToggleRepeatOne()
{
    if (m_state.m_repeatAll) {
        m_view.ModeRefused(ITransportView::EMode::RepeatOne);
        return;
    }
    FlipMode(m_state.m_repeatOne);
}

void CTransport::ToggleShuffle()
{
    FlipMode(m_state.m_shuffle);
}

// The generator is reseeded from the current second at every pick, so two
// picks within one second agree. The order has one place per entry; a table of
// the indexes already placed makes each draw's check constant-time, so even a
// very long list is ordered at once, with the same draws as a linear search.
void CTransport::PickRandom(int count)
{
    if (PickRandomQuiet(count) && m_state.m_playing)
        StopTrack();
}

bool CTransport::PickRandomQuiet(int count)
{
    bool ranOut = false;
    CRandom &random = *m_platform.m_random;
    random.Seed(static_cast<unsigned>(m_platform.m_clock->CurrentSecond()));
    SPlayerState &s = m_state;
    if (!s.m_shuffleReady) {
        s.m_shuffleOrder.assign(static_cast<std::size_t>(count), 0);
        std::vector<bool> placed(static_cast<std::size_t>(count), false);
        for (int i = 0; i < count;) {
            const int r = random.Next() % count;
            s.m_pickedIndex = r;
            if (!placed[static_cast<std::size_t>(r)]) {
                placed[static_cast<std::size_t>(r)] = true;
                s.m_shuffleOrder[static_cast<std::size_t>(i++)] = r;
            }
        }
        s.m_shuffleReady = true;
    }
    if (!s.m_repeatAll) {
        const int size = static_cast<int>(s.m_shuffleOrder.size());
        s.m_pickedIndex = s.m_shufflePos < size ? s.m_shuffleOrder[static_cast<std::size_t>(s.m_shufflePos)] : 0;
        ++s.m_shufflePos;
        if (s.m_shufflePos >= count || s.m_shufflePos >= size) {
            s.m_shufflePos = 0;
            ranOut = true;
        }
    } else {
        s.m_pickedIndex = random.Next() % count;
    }
    return ranOut;
}

void CTransport::AdvanceAtEnd()
{
    const int n = m_list.GetCount();
    auto startEntry = [&](int index) {
        m_list.SetSelected(index, true);
        CopyEntryText(index);
        m_view.RedrawList();
        StartCurrent();
        BeginTracking();
    };
    if (m_state.m_shuffle && !m_state.m_repeatOne) {
        if (n == 0)
            return;
        PickRandom(n);
        if (m_state.m_playing) {
            m_list.SetSelected(m_list.GetCurrent(), false);
            m_view.RedrawList();
            startEntry(m_state.m_pickedIndex);
        }
        return;
    }
    int cur = m_list.GetCurrent();
    if (cur < n - 1 || m_state.m_repeatOne) {
        // Single-track repeat replays the finished entry, the last one too
        // (and, on an emptied list, the path that played).
        m_list.SetSelected(cur, false);
        if (!m_state.m_repeatOne)
            cur = cur + 1;
        startEntry(cur);
    } else if (m_state.m_repeatAll) {
        m_list.SetSelected(cur, false);
        startEntry(0);
    } else {
        m_view.ShowTitle(kIdleTitle);
        m_list.SetSelected(cur, false);
        m_list.SetSelected(0, true);
        CopyEntryText(0);
        m_view.RedrawList();
        StopTrack();
    }
}

void CTransport::SetGapless(bool on)
{
    m_state.m_gapless = on;
}

void CTransport::SetReplayGain(const SReplayGainSetting &setting)
{
    m_state.m_replayGain = setting;
    m_platform.m_media->SetReplayGain(setting);
}

void CTransport::OnMediaNotice(int flags)
{
    if (flags == kMediaNotifyDecoded)
        QueueContinuation();
    else if (flags == kMediaNotifyContinued)
        ContinuationHeard();
    else if (flags == kMediaNotifyNotContinued && m_state.m_queuedIndex >= 0)
        m_state.m_queuedEndSeen = true; // nothing will be heard: the end test starts the entry at once
}

// The end-of-track rule's choice, made while the last half second still plays: the same entry, the same
// shuffle pick. Where the rule would stop, or the service cannot follow on (another rate or channel count,
// a file that does not open), nothing is queued and the end test does what it always did.
// The entry the end-of-track rule would start now (-1 on an emptied list) and its path, which is left empty
// where the rule would stop. A shuffle pick moves the shuffle state on, as the rule's own pick would.
int CTransport::ChooseContinuation(std::string &path)
{
    const int n = m_list.GetCount();
    int index = -1;
    if (m_state.m_shuffle && !m_state.m_repeatOne) {
        if (n == 0 || (PickRandomQuiet(n) && !m_state.m_repeatAll))
            return -1;
        index = m_state.m_pickedIndex;
    } else {
        const int cur = m_list.GetCurrent();
        if (m_state.m_repeatOne)
            index = cur;
        else if (cur < n - 1)
            index = cur + 1;
        else if (m_state.m_repeatAll && n > 0)
            index = 0;
        else
            return -1;
    }
    // Repeating one on an emptied list plays the path that played.
    path = index >= 0 && index < n ? m_list.GetEntryText(index) : m_state.m_currentPath;
    return index;
}

bool CTransport::GaplessCanFollow() const
{
    return m_state.m_gapless && m_state.m_playing && !m_state.m_paused && m_state.m_queuedIndex < 0 &&
           m_notifyTarget != nullptr;
}

// As soon as the track's own open is done, the file the rule would start next is opened ahead, so that it
// is ready at the end of decoding however busy the machine is. The rule is asked again then (the modes or
// the list may change meanwhile); what was opened ahead serves only when it chooses the same file.
void CTransport::PrepareContinuation()
{
    if (!GaplessCanFollow())
        return;
    const SPlayerState saved = m_state;
    std::string path;
    ChooseContinuation(path);
    m_state = saved;
    if (!path.empty())
        m_platform.m_media->Prepare(path);
}

void CTransport::QueueContinuation()
{
    if (!GaplessCanFollow())
        return;
    const SPlayerState saved = m_state;
    std::string path;
    const int index = ChooseContinuation(path);
    if (path.empty() || m_platform.m_media->Continue(path, m_notifyTarget) != kMediaOk) {
        m_state = saved;
        return;
    }
    m_state.m_queuedIndex = index;
    m_state.m_queuedPath = path;
    m_state.m_queuedEndSeen = false;
    // Read while the end plays, off the window's thread; with no thread to spare, when it is heard.
    m_queuedInfo = StartInfoRead(path);
}

// What starting the entry shows, without its media commands: the service already plays it.
void CTransport::ContinuationHeard()
{
    if (m_state.m_queuedIndex < 0)
        return; // a command dropped it meanwhile
    const int index = m_state.m_queuedIndex;
    m_state.m_queuedIndex = -1;
    m_list.SetSelected(m_list.GetCurrent(), false);
    if (index < m_list.GetCount())
        m_list.SetSelected(index, true);
    m_state.m_currentPath = m_state.m_queuedPath;
    m_view.RedrawList();
    m_pendingInfo.reset();
    const std::shared_ptr<SInfoRead> read = std::move(m_queuedInfo);
    if (!read) {
        LoadTrackInfo(m_state.m_currentPath);
    } else if (!TakeInfoRead(*read, std::chrono::steady_clock::now())) {
        ShowUnreadTrack(m_state.m_currentPath);
        m_pendingInfo = read;
    }
    m_view.ShowTitle(m_state.m_scrollTitle);
    BeginTracking();
    UpdatePosition();
}

// The safety net: the track was found ended and the continuation never came. The queued entry starts the
// ordinary way.
void CTransport::StartQueuedEntry()
{
    const int index = m_state.m_queuedIndex;
    const std::string path = m_state.m_queuedPath;
    DropContinuation();
    m_list.SetSelected(m_list.GetCurrent(), false);
    if (index < m_list.GetCount())
        m_list.SetSelected(index, true);
    m_state.m_currentPath = path;
    m_view.RedrawList();
    StartCurrent();
    BeginTracking();
}

void CTransport::DropContinuation()
{
    DropQueuedInfo();
    m_state.m_queuedIndex = -1;
    m_state.m_queuedPath.clear();
    m_state.m_queuedEndSeen = false;
}

// Opens the door of every CD-ROM drive; playback goes on.
void CTransport::EjectAll()
{
    for (const std::string &device : m_platform.m_drives->ListDrives())
        m_platform.m_drives->OpenDoor(device);
}

void CTransport::SeekTo(double seconds)
{
    // No seek to a closed device: the position timer stays off.
    if (!m_state.m_playing || std::isnan(seconds))
        return;
    const int targetMs = SeekTargetMs(std::clamp(seconds, 0.0, kMaxSeekSeconds), StartOffset());
    // Playing from a position resumes a paused track.
    if (m_state.m_paused) {
        m_panel.IndicatePlaying();
        m_state.m_paused = false;
    }
    DropContinuation();
    m_platform.m_media->Play(static_cast<std::uint32_t>(targetMs), m_notifyTarget);
    m_view.StartPositionTimer();
    m_view.Notify(IPlayerNotices::EChange::Seeked);
    m_view.Notify(IPlayerNotices::EChange::State);
}

void CTransport::SeekBy(double deltaSeconds)
{
    if (!m_state.m_playing)
        return;
    const double now = PositionMs() * 0.001;
    // A length still to come leaves the end to the service, which keeps a seek within the track.
    const double end =
        m_state.m_trackLengthPending ? kMaxSeekSeconds : std::max(0.0, static_cast<double>(m_state.m_trackLength));
    SeekTo(std::clamp(now + deltaSeconds, 0.0, end));
}
