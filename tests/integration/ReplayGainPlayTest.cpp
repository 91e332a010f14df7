// ReplayGain through the player, as heard: a list of one tone tagged in each way plays, one run for each setting
// chosen in the playlist window's menu, while the test sink's monitor is recorded; each file's level there is
// its gain for that setting within 0.2 dB. And a raise with no peak to cap it is kept from clipping.
#include "../app/PlayerTestSupport.h"
#include "support/RunUntil.h"
#include "../platform/mixer/TestSink.h"
#include "support/MadeFixtures.h"
#include "support/MonitorRecording.h"

#include "platform/media/MediaService.h"
#include "playlist/PlaylistDlg.h"
#include "settings/PlaybackSettings.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace
{

using Samples = std::vector<std::int16_t>;

const CMadeFixtures &Files()
{
    static const CMadeFixtures files(Fixture("make-gain-files.sh"), "kestrofon-gain");
    return files;
}

// The file as libmpg123 decodes it, 16-bit stereo, with no gain of any kind.
Samples Decode(const std::string &path)
{
    Samples out;
    mpg123_init();
    int err = 0;
    mpg123_handle *mh = mpg123_new(nullptr, &err);
    mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    if (mpg123_open(mh, path.c_str()) == MPG123_OK) {
        unsigned char buffer[16384];
        for (;;) {
            size_t done = 0;
            const int r = mpg123_read(mh, buffer, sizeof buffer, &done);
            const auto *s = reinterpret_cast<const std::int16_t *>(buffer);
            out.insert(out.end(), s, s + done / 2);
            if (r != MPG123_OK && r != MPG123_NEW_FORMAT)
                break;
        }
    }
    mpg123_delete(mh);
    return out;
}

// The level of frames [from, to) of stereo samples: the median of the RMS of blocks of 1024 frames, so that a
// stall of the sound server within them does not count.
double LevelDb(const Samples &s, std::size_t from, std::size_t to)
{
    std::vector<double> blocks;
    for (std::size_t at = from; at + 1024 <= to && (at + 1024) * 2 <= s.size(); at += 1024) {
        double sum = 0;
        for (std::size_t i = at * 2; i < (at + 1024) * 2; ++i)
            sum += static_cast<double>(s[i]) * s[i];
        blocks.push_back(std::sqrt(sum / 2048));
    }
    if (blocks.empty())
        return -999;
    std::nth_element(blocks.begin(), blocks.begin() + blocks.size() / 2, blocks.end());
    return 20 * std::log10(std::max(blocks[blocks.size() / 2], 1e-9) / 32768);
}

// The menu entry of this name under the playlist window's Options > ReplayGain (the pre-amplification's are
// made as their menu opens).
QAction *MenuEntry(CPlayerDlg &p, const QString &name)
{
    if (auto *preamp = p.PlaylistWindow()->findChild<QMenu *>(QStringLiteral("mPreamp")))
        emit preamp->aboutToShow();
    return p.PlaylistWindow()->findChild<QAction *>(name);
}

// Plays the list with the setting chosen in the menu while the monitor is recorded.
Samples PlayAndRecord(const std::vector<std::string> &paths, EReplayGainMode mode, int preampDb)
{
    testsink::CSinkRestorer restorer;
    testsink::SetVolumes("100%");
    testsink::SetMuted(false);
    SPlayerHarness h(SPlayerHarness::ELink::None, std::make_unique<CMediaService>());
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    QAction *modeEntry = MenuEntry(p, QStringLiteral("mReplayGain%1").arg(static_cast<int>(mode)));
    QAction *preampEntry = MenuEntry(p, QStringLiteral("mPreamp%1").arg(preampDb));
    EXPECT_TRUE(modeEntry && preampEntry);
    if (!modeEntry || !preampEntry)
        return {};
    modeEntry->trigger();
    preampEntry->trigger();
    const SReplayGainSetting chosen{mode, static_cast<double>(preampDb)};
    EXPECT_EQ(p.State().m_replayGain, chosen);
    EXPECT_EQ(LoadPlaybackSettings(QString::fromStdString(p.Platform().m_settingsPath)).m_replayGain, chosen);

    ScratchDir scratch("kestrofon-gain-rec");
    CMonitorRecording monitor(scratch.Path("monitor.raw"));
    QTest::qWait(300); // the recorder is under way
    h.SetEntries(paths);
    p.PlayCurrent();
    EXPECT_TRUE(RunUntil([&] { return !p.State().m_playing; }, 20000));
    QTest::qWait(300);
    p.PowerOff();
    return monitor.Stop();
}

} // namespace

TEST(ReplayGainPlay, EachFileIsHeardAtItsGainForEachSetting)
{
    ASSERT_TRUE(Files().Made()) << "make-gain-files.sh failed (needs sox, lame and mid3v2)";
    const char *names[] = {"none", "txxx", "txxx-track", "rva2", "peak", "lame"};
    std::vector<std::string> paths;
    for (const char *name : names)
        paths.push_back(Files().Path(std::string(name) + ".mp3"));
    const Samples plain = Decode(paths[0]);
    const std::size_t frames = plain.size() / 2;
    ASSERT_GT(frames, 44100u);
    const double plainDb = LevelDb(plain, frames / 4, frames * 3 / 4);
    double lame = 0;
    std::ifstream(Files().Path("lame.gain")) >> lame;

    // The peak file asks for +10 dB but says its peak is half of full scale: +6.02 dB at most. lame's header has
    // a track gain only, which album mode falls back to.
    const double kCapped = 20 * std::log10(2.0);
    const struct {
        EReplayGainMode mode;
        int preamp;
        double db[6];
    } settings[] = {
        {EReplayGainMode::Off, 6, {0, 0, 0, 0, 0, 0}},
        {EReplayGainMode::Track, 0, {0, -6, -4, -3, kCapped, lame}},
        {EReplayGainMode::Album, 0, {0, -10, -4, -8, kCapped, lame}},
        {EReplayGainMode::Track, 3, {0, -3, -1, 0, kCapped, lame + 3}},
    };
    for (const auto &setting : settings) {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(setting.mode) << ", preamp " << setting.preamp);
        const Samples heard = PlayAndRecord(paths, setting.mode, setting.preamp);
        // The first sound heard is the list's start; each file follows the last without a gap.
        std::size_t start = 0;
        while (start * 2 < heard.size() && std::abs(heard[start * 2]) < 200)
            ++start;
        ASSERT_LE((start + 6 * frames) * 2, heard.size()) << "the list was not heard whole";
        for (std::size_t i = 0; i < 6; ++i) {
            const std::size_t from = start + i * frames;
            const double gain = LevelDb(heard, from + frames / 4, from + frames * 3 / 4) - plainDb;
            EXPECT_NEAR(gain, setting.db[i], 0.2) << names[i];
        }
    }
}

TEST(ReplayGainPlay, ARaiseWithoutAPeakIsLimitedNotClipped)
{
    ASSERT_TRUE(Files().Made());
    const Samples plain = Decode(Files().Path("loud.mp3"));
    const Samples heard = PlayAndRecord({Files().Path("loud.mp3")}, EReplayGainMode::Track, 0);
    int loudest = 0, plainLoudest = 0;
    for (std::int16_t s : heard)
        loudest = std::max(loudest, std::abs(static_cast<int>(s)));
    for (std::int16_t s : plain)
        plainLoudest = std::max(plainLoudest, std::abs(static_cast<int>(s)));
    // The tone at -2 dBFS raised by 6 dB would be clipped flat at full scale: it is bent below it, and louder.
    EXPECT_LT(loudest, 32767);
    EXPECT_GT(loudest, 29204); // above the knee, -1 dBFS
    EXPECT_GT(loudest, plainLoudest);
    const std::size_t frames = plain.size() / 2;
    std::size_t start = 0;
    while (start * 2 < heard.size() && std::abs(heard[start * 2]) < 200)
        ++start;
    EXPECT_GT(LevelDb(heard, start + frames / 4, start + frames * 3 / 4),
              LevelDb(plain, frames / 4, frames * 3 / 4) + 1);
}
