#pragma once

#include "platform/media/MediaCodes.h"
#include "platform/media/ReplayGain.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

class IMediaNotifyTarget;

// The media control service as the player sees it: one call that takes a text command, in the manner of the
// classic media control interface. CMediaService is the real one; a test of the player may give a scripted
// stand-in that derives from this class and answers SendString itself.
//
// The commands, words separated by blanks or TABs (keywords and the alias are not case-sensitive):
//   open "PATH" type mpegvideo alias mpeg     the path is every byte between the double quotes
//   play mpeg from MS [notify]                MS: decimal milliseconds
//   pause mpeg | resume mpeg | stop mpeg | close mpeg
//   status mpeg length | status mpeg position reply: decimal milliseconds
// Any other text fails without effect.
class IMediaService
{
  public:
    virtual ~IMediaService() = default;

    // Carries out one command and returns when it has taken effect: 0 on success, else one of the
    // kMediaErr* codes of MediaCodes.h, in which case nothing has changed; except kMediaErrTimeout: the
    // audio output did not let the device finish in time, and it carries the command out later.
    //
    // reply: a buffer of replySize bytes (may be null when replySize is 0). It always receives a
    // NUL-terminated text when replySize > 0: the answer of a status query, cut to fit, else "".
    // notify: the target of the completion notice of "play ... notify"; ignored by other commands and when
    // the command has no "notify"; may be null. Not owned (see IMediaNotifyTarget for its lifetime).
    //
    // Thread: any thread; calls are carried out one at a time. Blocking: "open" reads the file (a length
    // scan where the file does not state it), a first "play" opens the audio output; the other commands
    // wait only for the device thread to act on them; status queries do no I/O.
    //
    // A service may open in the background instead (CMediaService::EOpening::InBackground): "open" then
    // answers kMediaOk once the command is taken, and the file is read on a thread of its own. Until that
    // open has ended, play, pause, resume and stop are kept and carried out in order when it succeeds,
    // "close" abandons it, "status mpeg length" answers kMediaErrOpening and "status mpeg position" the
    // position the kept commands would start from. An open that fails leaves the device closed, and the
    // commands after it answer the open's error until the next open or close.
    virtual int SendString(std::string_view command, char *reply, std::size_t replySize,
                           IMediaNotifyTarget *notify) = 0;

    // Waits until no open is under way or the deadline has passed; true when none is. A service that opens
    // on the caller's thread has none under way by the time "open" returns.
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
    // track's, playing as after "play mpeg from 0 notify" with notify as its target.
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

    // ReplayGain (see ReplayGain.h): applied to the decoded samples of every file opened or continued from
    // now on, and of the open one from its next decoded frames. Any thread; does no I/O and does not wait for
    // the device beyond a command under way. A service without a gain stage ignores it.
    virtual void SetReplayGain(const SReplayGainSetting &setting) { (void)setting; }
    // The ReplayGain that the open file states (after a continuation is heard, the new file's); none when no
    // file is open. Any thread; does no I/O.
    virtual SReplayGainTags TrackGain() const { return {}; }
};
