#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class IMediaNotifyTarget;
class IPlayback;

// One parsed text command of the media control service.
struct SMediaCommand {
    enum class EKind { Open, Play, Pause, Resume, Stop, Close, StatusLength, StatusPosition };

    EKind kind = EKind::Stop;
    std::string path;         // Open: the bytes between the double quotes
    std::uint32_t fromMs = 0; // Play
    bool notify = false;      // Play: a completion notice was asked for
};

// The text command language of the media control service, for kestrofon-mci, its tests and its fuzz target;
// the player itself calls IPlayback. Words are separated by blanks or TABs; keywords and the alias are not
// case-sensitive:
//   open "PATH" type mpegvideo alias mpeg     the path is every byte between the double quotes
//   play mpeg from MS [notify]                MS: decimal milliseconds
//   pause mpeg | resume mpeg | stop mpeg | close mpeg
//   status mpeg length | status mpeg position reply: decimal milliseconds
// Any other text fails without effect. A path that holds a double quote cannot be written in this language;
// IPlayback::Open takes it.

// Parses a command text. Returns kMediaOk and fills command, or a
// kMediaErr* code: kMediaErrUnrecognizedCommand for an unknown first word, kMediaErrUnknownDevice for an
// alias other than "mpeg", kMediaErrSyntax for anything else that does not fit. Pure: no I/O, no state.
int ParseMediaCommand(std::string_view text, SMediaCommand &command);

// Carries out one command text on playback and returns its result code: the parser's error, or the call's.
// reply: a buffer of replySize bytes (may be null when replySize is 0); it always receives a NUL-terminated
// text when replySize > 0: the answer of a status query, cut to fit, else "". "status mpeg length" answers
// kMediaErrOpening while an open runs in the background; both status queries answer the failed open's error,
// or kMediaErrNotOpen, when nothing is open. notify: the target of "play ... notify"; ignored otherwise.
int SendMediaCommand(IPlayback &playback, std::string_view text, char *reply, std::size_t replySize,
                     IMediaNotifyTarget *notify);
