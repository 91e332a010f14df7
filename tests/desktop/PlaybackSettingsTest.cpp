// The playback settings in the settings file: ReplayGain's mode and pre-amplification kept beside gapless play,
// values that are not theirs read as the defaults, and what the command line gives stored over the rest; and
// the settings file itself, which is opened only when it is a regular file or is not there at all.
#include "settings/PlaybackSettings.h"
#include "settings/Settings.h"
#include "support/ScratchDir.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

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

// QSettings waits in open() on a named pipe: a settings file that is not a regular file is moved aside before
// anything opens it, and said. A regular file, a link to one, or none at all is used as it is.
TEST(SettingsFile, OnlyARegularFileOrNoneIsOpened)
{
    ScratchDir dir("kestrofon-settings");
    const auto path = [&](const char *name) { return QString::fromStdString(dir.Path(name)); };
    WriteBytes(dir.Path("regular.conf"), "[view]\nshowTitles=false\n");
    std::filesystem::create_symlink(dir.Path("regular.conf"), dir.Path("link.conf"));
    for (const char *name : {"none.conf", "regular.conf", "link.conf"}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(UsableSettingsFile(path(name)), path(name));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
    }

    ASSERT_EQ(::mkfifo(dir.Path("kestrofon.conf").c_str(), 0600), 0);
    WriteBytes(dir.Path("kestrofon.conf.unreadable"), "an older one");
    testing::internal::CaptureStderr();
    EXPECT_EQ(UsableSettingsFile(path("kestrofon.conf")), path("kestrofon.conf"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kestrofon: the settings file " + dir.Path("kestrofon.conf") +
                  " is a named pipe; it is kept as " + dir.Path("kestrofon.conf.unreadable.1") +
                  " and the settings start afresh\n");
    struct stat st = {};
    ASSERT_EQ(::lstat(dir.Path("kestrofon.conf.unreadable.1").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("kestrofon.conf")));

    // The start itself: the settings it reads and writes through the user's path no longer wait on the pipe.
    ScratchDir config("kestrofon-config");
    std::filesystem::create_directories(config.Path("kestrofon"));
    ASSERT_EQ(::mkfifo(config.Path("kestrofon/kestrofon.conf").c_str(), 0600), 0);
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.Path()));
    testing::internal::CaptureStderr();
    auto started = std::async(std::launch::async, [] {
        RememberReplayGain(DefaultSettingsPath(), EReplayGainMode::Track, std::nullopt);
        return LoadPlaybackSettings(DefaultSettingsPath()).m_replayGain.mode;
    });
    const bool done = started.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!done) // lets the blocked open() go, so that the test can end
        ::close(::open(config.Path("kestrofon/kestrofon.conf").c_str(), O_WRONLY | O_NONBLOCK));
    const std::string told = testing::internal::GetCapturedStderr();
    qputenv("XDG_CONFIG_HOME", before);
    ASSERT_TRUE(done) << "the settings file was waited on";
    EXPECT_EQ(started.get(), EReplayGainMode::Track);
    EXPECT_NE(told.find("is a named pipe; it is kept as"), std::string::npos) << told;
}
