// The playback settings in the settings file: ReplayGain's mode and pre-amplification kept beside gapless play,
// values that are not theirs read as the defaults, and what the command line gives stored over the rest.
#include "settings/PlaybackSettings.h"
#include "support/ScratchDir.h"

#include <QSettings>

#include <gtest/gtest.h>

TEST(PlaybackSettings, ReplayGainIsRememberedBesideGaplessPlay)
{
    ScratchDir dir("kestrofon-playback");
    const QString path = QString::fromStdString(dir.Path("kestrofon.conf"));
    EXPECT_EQ(LoadPlaybackSettings(path).m_replayGain, SReplayGainSetting{}); // off, 0 dB
    SPlaybackSettings settings;
    settings.m_gapless = false;
    settings.m_replayGain = {EReplayGainMode::Album, -2.5};
    SavePlaybackSettings(path, settings);
    const SPlaybackSettings loaded = LoadPlaybackSettings(path);
    EXPECT_FALSE(loaded.m_gapless);
    EXPECT_EQ(loaded.m_replayGain, settings.m_replayGain);

    // Given alone, the mode keeps the stored pre-amplification, and the other way round; nothing given
    // touches nothing.
    RememberReplayGain(path, EReplayGainMode::Track, std::nullopt);
    EXPECT_EQ(LoadPlaybackSettings(path).m_replayGain, (SReplayGainSetting{EReplayGainMode::Track, -2.5}));
    RememberReplayGain(path, std::nullopt, 4.0);
    EXPECT_EQ(LoadPlaybackSettings(path).m_replayGain, (SReplayGainSetting{EReplayGainMode::Track, 4.0}));
    EXPECT_FALSE(LoadPlaybackSettings(path).m_gapless);

    // A file edited by hand: what is not a mode or a pre-amplification in range is the default.
    {
        QSettings file(path, QSettings::IniFormat);
        file.setValue(QStringLiteral("playback/replaygain"), QStringLiteral("loudest"));
        file.setValue(QStringLiteral("playback/preamp"), QStringLiteral("99"));
    }
    EXPECT_EQ(LoadPlaybackSettings(path).m_replayGain, SReplayGainSetting{});
}
