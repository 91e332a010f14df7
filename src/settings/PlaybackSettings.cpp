#include "settings/PlaybackSettings.h"

#include <QSettings>

namespace
{
const QString kGaplessKey = QStringLiteral("playback/gapless");
}

SPlaybackSettings LoadPlaybackSettings(const QString &settingsPath)
{
    SPlaybackSettings settings;
    if (settingsPath.isEmpty())
        return settings;
    const QSettings file(settingsPath, QSettings::IniFormat);
    settings.m_gapless = file.value(kGaplessKey, settings.m_gapless).toBool();
    return settings;
}

void SavePlaybackSettings(const QString &settingsPath, const SPlaybackSettings &settings)
{
    if (settingsPath.isEmpty())
        return;
    QSettings file(settingsPath, QSettings::IniFormat);
    file.setValue(kGaplessKey, settings.m_gapless);
    file.sync();
}
