#pragma once
// The player's rules, apart from its window: the transport commands and play
// modes (which entry plays next, how the play state changes, which modes a
// press may switch), the media commands they send, the position update of the
// 1-second tick with its end-of-track test, and the playlist window's
// auto-hide countdown of the 650 ms tick. It owns the player's state; what the
// rules show goes to the window through ITransportView, what the panel shows
// to the panel presenter. An entry that cannot be played is passed over as
// if it had played, and the player says why (on standard error, and on the
// entry in the list); an output that cannot be opened stops the player, with
// the reason shown for a moment.
//
// No widgets: tests drive it with the platform bundle, a playlist model, the
// panel simulator and a recording view. GUI thread only; playback's calls
// block until the device has done them.

#include "app/PlayerPlatform.h"
#include "app/PlayerState.h"
#include "app/TransportView.h"

#include <chrono>
#include <memory>
#include <string>
#include <unordered_set>

class CPanelPresenter;
class CPlaylistModel;

class CTransport
{
  public:
    static constexpr const char *kIdleTitle = "Kestrofon";

    // All four must outlive the transport.
    CTransport(SPlayerPlatform &platform, CPlaylistModel &list, CPanelPresenter &panel, ITransportView &view);

    const SPlayerState &State() const { return m_state; }

    // ---- Transport commands and play modes (Transport.cpp) ----
    // Play: resumes a paused track, else starts the current entry (offering
    // the Add File dialog on an empty list unless shuffle is on).
    void PlayCurrent();
    void NextTrack();
    void PreviousTrack();
    void StopTrack();
    void TogglePause();
    // Refused (the image's latch cleared) while the other repeat mode is on.
    void ToggleRepeatOne();
    void ToggleRepeatAll();
    void ToggleShuffle();
    // The shuffle pick into m_pickedIndex, from an order built at the first
    // pick; the generator is reseeded from the current second every time.
    void PickRandom(int count);
    // The same pick without the stop; true when it ran out of the order (the stop's case).
    bool PickRandomQuiet(int count);
    // The end-of-track rule: the next entry by the play modes, or a stop.
    void AdvanceAtEnd();

    // ---- Gapless play (Transport.cpp) ----
    // Where the media service's notices go (GUI thread events); null: none are asked for, and no
    // continuation is queued. Must outlive the media service's devices.
    void SetMediaNotifyTarget(IMediaNotifyTarget *target) { m_notifyTarget = target; }
    void SetGapless(bool on);
    // ReplayGain: kept in the state and handed to the media service, which applies it from its next decoded
    // frames on.
    void SetReplayGain(const SReplayGainSetting &setting);
    // A notice of the media service, delivered on the GUI thread: the end of decoding queues the entry the
    // end-of-track rule would start, the continuation's first sample heard shows it.
    void OnMediaNotice(int flags);
    void EjectAll();
    // Whole seconds of the playing track, ending a pause; nothing while stopped.
    void SeekTo(double seconds);
    // From the current position, kept within the track.
    void SeekBy(double deltaSeconds);

    // ---- Playback calls and track information (PlaybackEngine.cpp) ----
    void CloseTrack();
    void OpenTrack(const std::string &path);
    void PlayFrom(int offsetMs);
    // Where Next and Previous start an MPEG file of this mean bitrate (kbit/s,
    // 0 for no frames): files of a plain bitrate at 0, others at 2000 ms.
    static int StartOffset(int bitrate);
    // The same for the current track: 0 for a format other than MPEG.
    int StartOffset() const;
    // Where a seek to whole seconds plays from, in ms, for a track that
    // starts at startOffsetMs: never before it.
    static int SeekTargetMs(double seconds, int startOffsetMs);
    // The position heard; 0 when nothing is open.
    double PositionMs();
    // Reads the length, prepares the time readout and starts the position timer.
    void BeginTracking();
    // Takes the length into the state and the time readout; pending while the
    // service still opens the file. True when it is known now.
    bool TakeTrackLength(const SPlaybackStatus &status);
    void LoadTrackInfo(const std::string &path);
    // LoadTrackInfo and OpenTrack at once: the frame walk and the title read
    // run on a thread of their own while the media service opens (and scans)
    // the same file, and both are waited for only about 50 ms (then the walk
    // is told to stop short, with the length guessed from the part walked); an
    // answer that comes later still is taken by TakeLateTrackInfo, a length by
    // the position update. An entry that is not a regular file is not read: it
    // is said once on standard error and opened only to fail, as a file that
    // cannot be played.
    void LoadTrackInfoWhileOpening(const std::string &path);
    // Takes over the information of the current track when it came after its
    // start had stopped waiting, and shows its title; true when a late read
    // was done (taken, or dropped for another track).
    bool TakeLateTrackInfo();

    // ---- The ticks' decisions (TransportTick.cpp) ----
    // The 1-second tick: the position read, shown, sent to the panel, and the
    // end test that advances. Nothing while paused.
    void UpdatePosition();
    // (position + 1 ms) reaches the length; exact in milliseconds for lengths
    // of 32768 s and more, where the 32-bit length rounds by more than 1 ms.
    static bool TrackEnded(double positionMs, double lengthMs, float lengthSeconds);
    // "m:ss" of whole minutes and seconds.
    static std::string ElapsedText(int minutes, int seconds);
    // The elapsed text, remembered in the state and shown; empty clears.
    void ShowElapsed(const std::string &text);
    // One step of the playlist window's countdown.
    struct SAutoHideStep {
        enum class EAction { None, Count, Hide } m_action = EAction::None;
        int m_secondsLeft = 0; // with Count: what the caption shows
    };
    SAutoHideStep AutoHideTick();
    // Ends a running countdown; true when one was running.
    bool EndAutoHide();
    // Whether the countdown still has ticks to count.
    bool AutoHideCounting() const { return m_state.m_autoHideCount <= 5; }

    // ---- What the playlist window sets ----
    void SetPlaylistShown(bool shown) { m_state.m_playlistShown = shown; }
    void SetCurrentPath(const std::string &path) { m_state.m_currentPath = path; }

  private:
    enum class EStep { Next, Previous };
    void StartCurrent();
    void CopyEntryText(int index);
    void ChooseStepEntry(EStep step);
    void StartChosenEntry();
    void FlipMode(bool &flag);
    int ChooseContinuation(std::string &path);
    bool GaplessCanFollow() const;
    void PrepareContinuation();
    void QueueContinuation();
    void ContinuationHeard();
    void StartQueuedEntry();
    void DropContinuation();
    void ReportRefused(const std::string &path, int problem);
    // An entry that could not be played: said once on standard error, and
    // marked in the list with the reason until it plays.
    void ReportUnplayable(const std::string &path, const std::string &reason);
    // The output failed: the player stops and shows why for a moment.
    void FailOutput(int error);
    // Looks at playback's failure after a track start or a tick; true when
    // the track failed (the entry or the output).
    bool CheckPlaybackError(const SPlaybackStatus &status);

    SPlayerPlatform &m_platform;
    CPlaylistModel &m_list;
    CPanelPresenter &m_panel;
    ITransportView &m_view;
    SPlayerState m_state;
    IMediaNotifyTarget *m_notifyTarget = nullptr;
    // What the open and the play of the track's start answered (a service that
    // opens in the background says it later, in its status).
    int m_startError = 0;
    // A frame walk and title read on a thread of its own (PlaybackEngine.cpp).
    struct SInfoRead;
    std::shared_ptr<SInfoRead> StartInfoRead(const std::string &path);
    // Takes a read's answer into the state when it has come, waiting at most
    // until deadline, then telling the walk to stop short and waiting a little
    // more; false when it has still not come.
    bool TakeInfoRead(SInfoRead &read, std::chrono::steady_clock::time_point deadline);
    void ShowUnreadTrack(const std::string &path);
    // Tells the continuation's read to stop short and lets go of it.
    void DropQueuedInfo();
    std::shared_ptr<SInfoRead> m_pendingInfo; // the current track's, come late
    std::shared_ptr<SInfoRead> m_queuedInfo;  // the queued continuation's
    static constexpr std::size_t kMaxRefusedReported = 1000;
    std::unordered_set<std::string> m_refusedReported;
};
