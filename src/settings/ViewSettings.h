#pragma once
// How the playlist window shows its entries, remembered in the settings file
// ("view/..."): titles (the default) or paths.

#include <QString>

struct SViewSettings {
    bool m_showTitles = true;
};

// What the file holds; defaults where it holds nothing or cannot be read.
SViewSettings LoadViewSettings(const QString &settingsPath);
void SaveViewSettings(const QString &settingsPath, const SViewSettings &settings);
