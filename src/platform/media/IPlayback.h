#pragma once

#include "platform/media/MediaCodes.h"
#include "platform/media/ReplayGain.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

class IMediaNotifyTarget;

// What playback says of itself at one moment: answered from what the service holds, never by waiting for a
// file or the output.
struct SPlaybackStatus {
    int mode = kMediaModeNotOpen; // kMediaModeNotOpen, kMediaModeStopped, kMediaModePlaying, kMediaModePaused
    bool opening = false;         // an open is under way in the background (mode is kMediaModeStopped)
    // The position heard; while opening, where the commands kept for the open would start; 0 when nothing is
    // open.
    std::uint32_t positionMs = 0;
    // Empty while opening, when nothing is open, or for a source that has no end known in advance.
    std::optional<std::uint32_t> lengthMs;
    // Why playback is not going when it should: the failure of the last open (nothing is open then), of a play
    // carried out after a background open, or of the output while it played. kMediaOk when there is none;
    // cleared by the next open, close or successful play.
    int error = kMediaOk;
};

// Playback as the player sees it: one source open at a time, played from a position, paused, resumed, stopped
// and closed, each call with a result code of MediaCodes.h that says why it failed. CMediaService is the real
// one; a test of the player may give a scripted stand-in. The text command language of kestrofon-mci
// (MediaCommand.h) is an adapter over this interface.
//
// Results: kMediaOk, or a kMediaErr* code, in which case nothing has changed; except kMediaErrTimeout: the
// audio output did not let the device finish in time, and it carries the command out later.
//
// Thread: any thread; calls are carried out one at a time. Blocking: Open reads the file (a length scan where
// the file does not state it), a first Play opens the audio output; the other commands wait only for the
// device thread to act on them; Status does no I/O.
//
// A service may open in the background instead (CMediaService::EOpening::InBackground): Open then answers
// kMediaOk once it has taken the source, and the file is read on a thread of its own. Until that open has
// ended, Play, Pause, Resume and Stop are kept and carried out in order when it succeeds, Close abandons it,
// and Status says opening. An open that fails leaves nothing open, and the commands after it answer the open's
// error (and Status carries it) until the next open or close.
class IPlayback
{
  public:
    virtual ~IPlayback() = default;

    // Opens a track: a file's path (any bytes but NUL). kMediaErrAlreadyOpen while one is open.
    virtual int Open(const std::string &source) = 0;
    // Seeks to fromMs (kept within the track) and plays, a paused track too. notify (may be null: no notice)
    // gets this play's completion notice; not owned (see IMediaNotifyTarget for its lifetime).
    virtual int Play(std::uint32_t fromMs, IMediaNotifyTarget *notify) = 0;
    virtual int Pause() = 0;
    virtual int Resume() = 0;
    virtual int Stop() = 0;
    virtual int Close() = 0;
    virtual SPlaybackStatus Status() const = 0;

    // Waits until no open is under way or the deadline has passed; true when none is. A service that opens
    // on the caller's thread has none under way by the time Open returns.
    virtual bool AwaitOpen(std::chrono::steady_clock::time_point deadline)
    {
        (void)deadline;
        return true;
    }

    // Gapless play: opens path now and queues it to play right after the current play's last frame, in the
    // same output stream. Only while a notifying play is under way whose decoding has ended (its target got
    // kMediaNotifyDecoded through OnMediaProgress) and nothing is queued, and only for a file of the same rate and channel count;
    // otherwise kMediaErrNotReady (or the open's error) and nothing changes. Until the continuation's first
    // frame is heard, the device is still the old track's (status, pause, play from, stop act on it) and
    // any command drops the continuation without a notice. When it is heard, the old play's target gets
    // kMediaNotifySuccessful, notify gets kMediaNotifyContinued, and from then on the device is the new
    // track's, playing as after Play(0, notify).
    // A service that cannot continue answers kMediaErrNotReady. A service that opens in the background answers
    // kMediaOk once it has taken the path, and queues the file when it is open, unless a command or another
    // Continue came meanwhile (which abandons this one without a notice). A file that does not open, is of
    // another format, or comes when the play can no longer be continued, is not queued: notify then gets
    // kMediaNotifyNotContinued.
    virtual int Continue(const std::string &path, IMediaNotifyTarget *notify)
    {
        (void)path;
        (void)notify;
        return kMediaErrNotReady;
    }

    // Opens path ahead of the Continue that will name it, so that the continuation is ready the moment the
    // play's decoding ends however busy the machine is: a file opened only then may come too late to follow on.
    // A Continue of this path takes what was prepared (waiting for it if its open is still under way); a
    // Continue of another path opens that one as always. A later Prepare replaces this one, Open and Close drop
    // it. Any thread; does no I/O on the caller's thread. A service that cannot prepare ignores it.
    virtual void Prepare(const std::string &path) { (void)path; }

    // ReplayGain (see ReplayGain.h): applied to the decoded samples of every file opened or continued from
    // now on, and of the open one from its next decoded frames. Any thread; does no I/O and does not wait for
    // the device beyond a command under way. A service without a gain stage ignores it.
    virtual void SetReplayGain(const SReplayGainSetting &setting) { (void)setting; }
    // The ReplayGain that the open file states (after a continuation is heard, the new file's); none when no
    // file is open. Any thread; does no I/O.
    virtual SReplayGainTags TrackGain() const { return {}; }
};
