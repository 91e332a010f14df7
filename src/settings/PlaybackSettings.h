#pragma once
// How the player plays, remembered in the settings file ("playback/..."):
// gapless track changes (on unless turned off).

#include <QString>

struct SPlaybackSettings {
    bool m_gapless = true;
};

// What the file holds; defaults where it holds nothing or cannot be read.
SPlaybackSettings LoadPlaybackSettings(const QString &settingsPath);
void SavePlaybackSettings(const QString &settingsPath, const SPlaybackSettings &settings);
