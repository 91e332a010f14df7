#pragma once
// Result codes of IPlayback's calls, the flags of its completion notices and the device modes. Plain
// ints, so that a caller that ignores them loses nothing.

constexpr int kMediaOk = 0;
constexpr int kMediaErrUnrecognizedCommand = 1; // the first word is not a command
constexpr int kMediaErrSyntax = 2;              // unknown or repeated word, missing or malformed argument
constexpr int kMediaErrUnknownDevice = 3;       // an alias other than "mpeg"
constexpr int kMediaErrNotOpen = 4;             // no device is open under the alias
constexpr int kMediaErrAlreadyOpen = 5;         // the alias is already in use
constexpr int kMediaErrFileNotFound = 6;        // missing, unreadable or not a regular file
constexpr int kMediaErrNotMpegAudio = 7;        // holds no audio that any decoder can play
constexpr int kMediaErrOutput = 8;              // the audio output could not be opened
constexpr int kMediaErrResources = 9;           // out of memory, threads or descriptors
constexpr int kMediaErrRead = 10;               // the file can no longer be read or sought
constexpr int kMediaErrTimeout = 11;            // the audio output did not answer in time
constexpr int kMediaErrNotReady = 12;           // a continuation cannot follow now (see IPlayback::Continue)
constexpr int kMediaErrOpening = 13;            // the file is still being opened (a status query's answer)
constexpr int kMediaErrNoModule = 14;           // its format is played by a module that is not installed

// The flags of a completion notice; each notice carries exactly one.
constexpr int kMediaNotifySuccessful = 1; // the play reached the end of the track
constexpr int kMediaNotifySuperseded = 2; // another play replaced it
constexpr int kMediaNotifyAborted = 4;    // stop or close ended it
constexpr int kMediaNotifyFailure = 8;    // the file or the output failed while it played
// Notices that do not end a play, given to IMediaNotifyTarget::OnMediaProgress (see IPlayback::Continue): the track's last frame has been decoded and
// the output still plays what is left, so a continuation handed over now follows without a gap; and a
// continuation's first frame is being heard now (sent to the continuation's target); and a continuation taken
// in the background cannot follow after all (its file did not open, or has another rate or channel count).
constexpr int kMediaNotifyDecoded = 16;
constexpr int kMediaNotifyContinued = 32;
constexpr int kMediaNotifyNotContinued = 64;

// Device modes, for callers of CMediaService that need more than the text commands tell.
constexpr int kMediaModeNotOpen = 0;
constexpr int kMediaModeStopped = 1;
constexpr int kMediaModePlaying = 2;
constexpr int kMediaModePaused = 3;

// A short English description of a result code, for tools and logs. Never null.
const char *MediaErrorText(int code);
