#pragma once
// The player's command line:
//   kestrofon [--enqueue] [--wayland] [--replaygain=track|album|off] [--preamp=DB]
//             [FILE|FOLDER|PLAYLIST.m3u ...]
//   kestrofon --help | --version
// Parsed without an application object, so that --help, --version and a bad
// option answer without a display.

#include "platform/media/ReplayGain.h"

#include <optional>
#include <string>
#include <vector>

struct SCommandLine {
    enum class EAction { Run, Help, Version, Error };
    EAction m_action = EAction::Run;
    bool m_enqueue = false;
    std::vector<std::string> m_paths; // as given, byte for byte
    std::string m_text;               // the help or version text, or the error message
    std::optional<std::string> m_tagCodePage; // --tag-codepage NAME, when given
    bool m_wayland = false;                   // --wayland: native Wayland, not XWayland
    bool m_platformChosen = false;            // the toolkit's own -platform NAME was given
    // --replaygain and --preamp, when given: remembered as the menu's choice would be (see main).
    std::optional<EReplayGainMode> m_replayGain;
    std::optional<double> m_preampDb;
};

// argv as main() receives it. Only --tag-codepage, --replaygain, --preamp and
// the toolkit's -platform take a value; everything else, and everything after
// "--", is a path. A value that is not one of the option's is an error.
SCommandLine ParseCommandLine(int argc, const char *const *argv);

// The exit code for each action: 0 for help and version, 2 for an error.
inline constexpr int kUsageErrorExit = 2;
