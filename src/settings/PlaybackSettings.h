#pragma once
// How the player plays, remembered in the settings file ("playback/..."):
// gapless track changes (on unless turned off), and ReplayGain (off unless
// turned on) with its pre-amplification in dB.

#include "platform/media/ReplayGain.h"

#include <QString>

#include <optional>
#include <string_view>

struct SPlaybackSettings {
    bool m_gapless = true;
    SReplayGainSetting m_replayGain;
};

// What the file holds; defaults where it holds nothing or cannot be read (a
// value out of range is taken as not there).
SPlaybackSettings LoadPlaybackSettings(const QString &settingsPath);
void SavePlaybackSettings(const QString &settingsPath, const SPlaybackSettings &settings);
// Stores what is given of the ReplayGain setting and keeps the rest; nothing
// given, the file is not touched.
void RememberReplayGain(const QString &settingsPath, std::optional<EReplayGainMode> mode,
                        std::optional<double> preampDb);

// "off", "track", "album": the names the settings file and the command line
// use. Parsing ignores case; anything else is no mode.
const char *ReplayGainModeName(EReplayGainMode mode);
std::optional<EReplayGainMode> ParseReplayGainMode(std::string_view name);
// A pre-amplification in dB, as typed ("3", "-2.5", "+6"): a finite number
// within kPreampMinDb..kPreampMaxDb, else none.
std::optional<double> ParsePreampDb(std::string_view text);
