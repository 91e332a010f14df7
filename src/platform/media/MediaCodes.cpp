/*
 * Maps a result code to a fixed English phrase through one switch. The phrases are string
 * literals, so the pointer stays valid for the whole run and must not be freed.
 */
#include "platform/media/MediaCodes.h"

const char *MediaErrorText(int code)
{
    switch (code) {
    case kMediaOk:
        return "done";
    case kMediaErrUnrecognizedCommand:
        return "unrecognized command";
    case kMediaErrSyntax:
        return "malformed command";
    case kMediaErrUnknownDevice:
        return "unknown device alias (only \"mpeg\" is known)";
    case kMediaErrNotOpen:
        return "the device is not open";
    case kMediaErrAlreadyOpen:
        return "the device is already open";
    case kMediaErrFileNotFound:
        return "file not found or not a regular file";
    case kMediaErrNotMpegAudio:
        return "not audio that this player can play";
    case kMediaErrOutput:
        return "the audio output cannot be opened";
    case kMediaErrResources:
        return "out of resources";
    case kMediaErrRead:
        return "the file can no longer be read";
    case kMediaErrTimeout:
        return "the audio output did not answer in time";
    case kMediaErrNotReady:
        return "no continuation can follow now";
    case kMediaErrOpening:
        return "the file is still being opened";
    case kMediaErrNoModule:
        return "AAC is played by the kestrofon-ffmpeg module, which is not installed";
    // Keeps the result non-null for a value without a case, such as -1 or 99. A newly added code
    // ends up here until it gets its own phrase.
    default:
        return "unknown error";
    }
}
