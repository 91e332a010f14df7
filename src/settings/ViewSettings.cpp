/*
 * Loads and saves the view settings through a QSettings object opened for the one call; with an
 * empty path loading gives the defaults and saving does nothing.
 */
#include "settings/ViewSettings.h"

#include <QSettings>

namespace
{
const QString kShowTitlesKey = QStringLiteral("view/showTitles");
}

SViewSettings LoadViewSettings(const QString &settingsPath)
{
    SViewSettings settings;
    if (settingsPath.isEmpty())
        return settings;
    const QSettings file(settingsPath, QSettings::IniFormat);
    // The struct's own default stands in for a missing key.
    settings.m_showTitles = file.value(kShowTitlesKey, settings.m_showTitles).toBool();
    return settings;
}

void SaveViewSettings(const QString &settingsPath, const SViewSettings &settings)
{
    if (settingsPath.isEmpty())
        return;
    QSettings file(settingsPath, QSettings::IniFormat);
    file.setValue(kShowTitlesKey, settings.m_showTitles);
    file.sync();
}
