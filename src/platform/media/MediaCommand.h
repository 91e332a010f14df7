#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// One parsed text command of the media control service.
struct SMediaCommand {
    enum class EKind { Open, Play, Pause, Resume, Stop, Close, StatusLength, StatusPosition };

    EKind kind = EKind::Stop;
    std::string path;         // Open: the bytes between the double quotes
    std::uint32_t fromMs = 0; // Play
    bool notify = false;      // Play: a completion notice was asked for
};

// Parses a command text (see IMediaService.h for the grammar). Returns kMediaOk and fills command, or a
// kMediaErr* code: kMediaErrUnrecognizedCommand for an unknown first word, kMediaErrUnknownDevice for an
// alias other than "mpeg", kMediaErrSyntax for anything else that does not fit. Pure: no I/O, no state.
int ParseMediaCommand(std::string_view text, SMediaCommand &command);
