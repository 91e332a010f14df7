/*
 * Carries the playback settings between the settings file and SPlaybackSettings. The mode is
 * stored as a word, and the parser compares with what ReplayGainModeName gives, so reading and
 * writing share one set of names. Loading starts from the struct's defaults and replaces just what
 * parses. Changing a part of the setting is a load, a change and a save of the whole. With an
 * empty path loading gives the defaults and saving does nothing.
 */
#include "settings/PlaybackSettings.h"

#include <QSettings>

#include <charconv>
#include <cmath>
#include <string>

namespace
{
const QString kGaplessKey = QStringLiteral("playback/gapless");
const QString kReplayGainKey = QStringLiteral("playback/replaygain");
const QString kPreampKey = QStringLiteral("playback/preamp");
} // namespace

const char *ReplayGainModeName(EReplayGainMode mode)
{
    switch (mode) {
    case EReplayGainMode::Track:
        return "track";
    case EReplayGainMode::Album:
        return "album";
    case EReplayGainMode::Off:
        break;
    }
    // Off and a value outside the enum both end here, so the result is never null.
    return "off";
}

std::optional<EReplayGainMode> ParseReplayGainMode(std::string_view name)
{
    std::string lower(name);
    // Folds ASCII letters by hand, so the locale has no say: "Track" becomes "track".
    for (char &c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (EReplayGainMode mode : {EReplayGainMode::Off, EReplayGainMode::Track, EReplayGainMode::Album})
        if (lower == ReplayGainModeName(mode))
            return mode;
    return std::nullopt;
}

std::optional<double> ParsePreampDb(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1); // from_chars takes no plus sign
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end pointer must reach the end of the text: "3dB" parses as 3 but stops at the d and is
    // refused. from_chars also accepts "inf" and "nan", and a NaN would pass both range
    // comparisons, hence isfinite.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value) ||
        value < kPreampMinDb || value > kPreampMaxDb)
        return std::nullopt;
    return value;
}

SPlaybackSettings LoadPlaybackSettings(const QString &settingsPath)
{
    SPlaybackSettings settings;
    if (settingsPath.isEmpty())
        return settings;
    const QSettings file(settingsPath, QSettings::IniFormat);
    settings.m_gapless = file.value(kGaplessKey, settings.m_gapless).toBool();
    // A missing key reads as an empty string, which is no mode, so the default stays; the
    // pre-amplification below works the same way.
    if (const auto mode = ParseReplayGainMode(file.value(kReplayGainKey).toString().toStdString()))
        settings.m_replayGain.mode = *mode;
    if (const auto preamp = ParsePreampDb(file.value(kPreampKey).toString().toStdString()))
        settings.m_replayGain.preampDb = *preamp;
    return settings;
}

void SavePlaybackSettings(const QString &settingsPath, const SPlaybackSettings &settings)
{
    if (settingsPath.isEmpty())
        return;
    QSettings file(settingsPath, QSettings::IniFormat);
    file.setValue(kGaplessKey, settings.m_gapless);
    file.setValue(kReplayGainKey, QString::fromLatin1(ReplayGainModeName(settings.m_replayGain.mode)));
    file.setValue(kPreampKey, settings.m_replayGain.preampDb);
    file.sync();
}

void RememberReplayGain(const QString &settingsPath, std::optional<EReplayGainMode> mode,
                        std::optional<double> preampDb)
{
    if (!mode && !preampDb)
        return;
    // Saving writes all three keys, so the stored values are loaded first; otherwise gapless would
    // fall back to its default.
    SPlaybackSettings settings = LoadPlaybackSettings(settingsPath);
    if (mode)
        settings.m_replayGain.mode = *mode;
    if (preampDb)
        settings.m_replayGain.preampDb = *preampDb;
    SavePlaybackSettings(settingsPath, settings);
}
