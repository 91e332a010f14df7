// Gapless play through the player: three files cut from one signal play as that signal on the test sound
// server's sink (recorded from its monitor), a file of another rate still plays after a reopen, and the title,
// the time readout and the panel's elapsed time change to the new track when its first sample is heard.
#include "../app/PlayerTestSupport.h"
#include "support/RunUntil.h"
#include "../platform/mixer/TestSink.h"
#include "support/FfmpegDecode.h"
#include "support/MadeFixtures.h"
#include "support/MonitorRecording.h"
#include "support/SeamCheck.h"

#include "platform/media/CaptureOutput.h"
#include "platform/media/MediaService.h"
#include "platform/ports/EcPorts.h"
#include "playlist/PlaylistDlg.h"
#include "settings/PlaybackSettings.h"
#include "slider/SkinSlider.h"

#include <QAction>
#include <QElapsedTimer>
#include <QTest>

#include <mpg123.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

const CMadeFixtures &Files()
{
    static const CMadeFixtures files(Fixture("make-seam-files.sh"), "kestrofon-seam");
    return files;
}

// The file decoded from the start by libmpg123 with its encoder delay and padding trimmed.
seam::Samples Decode(const std::string &path, long *rateOut = nullptr)
{
    seam::Samples out;
    mpg123_init();
    int err = 0;
    mpg123_handle *mh = mpg123_new(nullptr, &err);
    mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_open(mh, path.c_str()) == MPG123_OK && mpg123_getformat(mh, &rate, &channels, &encoding) == MPG123_OK) {
        mpg123_format_none(mh);
        mpg123_format(mh, rate, channels, MPG123_ENC_SIGNED_16);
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
    if (rateOut != nullptr)
        *rateOut = rate;
    return out;
}

// The largest difference the sink's mixing makes to a sample, and the shortest run of silent frames that
// counts as a gap (noise, and the mixing's rounding, may give a lone zero frame).
constexpr int kMixing = 16;
constexpr std::size_t kQuietRun = 4;

// Where the reference's frame join lies in the recording: the offset within 2000 frames of guess where the
// 2048 frames around it match best, and the largest difference there.
std::pair<std::size_t, int> LocateJoin(const seam::Samples &heard, const seam::Samples &reference, std::size_t join,
                                       std::size_t guess)
{
    constexpr std::size_t kHalf = 1024, kRange = 2000;
    std::pair<std::size_t, int> best{guess, 1 << 20};
    if (join < kHalf || join + kHalf > seam::Frames(reference, 2))
        return best;
    for (std::size_t at = guess > kRange + kHalf ? guess - kRange : kHalf; at <= guess + kRange; ++at) {
        if (at + kHalf > seam::Frames(heard, 2))
            break;
        int worst = 0;
        for (std::size_t i = 0; i < 2 * kHalf * 2 && worst < best.second; ++i)
            worst = std::max(worst, std::abs(heard[(at - kHalf) * 2 + i] - reference[(join - kHalf) * 2 + i]));
        if (worst < best.second)
            best = {at, worst};
    }
    return best;
}

// The signal's own largest step as lame coded it: within each file, its edges included (a lossy coder's error
// is largest there).
int OwnStep(const seam::Samples &reference, const std::vector<std::size_t> &joins)
{
    int step = 0;
    std::size_t from = 0;
    for (std::size_t join : joins) {
        step = std::max(step, seam::MaxStep(reference, 2, from, join));
        from = join;
    }
    return std::max(step, seam::MaxStep(reference, 2, from, seam::Frames(reference, 2)));
}

// Plays the entries through the real media service while the monitor is recorded; returns the recording.
seam::Samples PlayAndRecord(const std::vector<std::string> &paths, const std::string &recording)
{
    // The sink at full volume, unmuted, so the monitor hears the samples as played (a test before may have
    // left it otherwise).
    testsink::CSinkRestorer restorer;
    testsink::SetVolumes("100%");
    testsink::SetMuted(false);
    SPlayerHarness h(SPlayerHarness::ELink::None, std::make_unique<CMediaService>());
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    CMonitorRecording monitor(recording);
    QTest::qWait(300); // the recorder is under way
    h.SetEntries(paths);
    p.PlayCurrent();
    EXPECT_TRUE(RunUntil([&] { return !p.State().m_playing; }, 15000));
    QTest::qWait(300);
    p.PowerOff();
    return monitor.Stop();
}

} // namespace

TEST(GaplessPlay, ThreeFilesOfOneSignalJoinWithoutAGapAtTheMonitor)
{
    ASSERT_TRUE(Files().Made()) << "make-seam-files.sh failed (needs sox and lame)";
    ScratchDir scratch("kestrofon-gapless");
    for (const char *signal : {"tone", "noise"}) {
        SCOPED_TRACE(signal);
        std::vector<std::string> paths;
        seam::Samples reference;
        std::vector<std::size_t> joins;
        for (int i = 1; i <= 3; ++i) {
            paths.push_back(Files().Path(std::string(signal) + "-" + std::to_string(i) + ".mp3"));
            const seam::Samples decoded = Decode(paths.back());
            ASSERT_FALSE(decoded.empty());
            joins.push_back(reference.size() / 2);
            reference.insert(reference.end(), decoded.begin(), decoded.end());
        }
        joins.erase(joins.begin());
        const seam::Samples heard = PlayAndRecord(paths, scratch.Path(std::string(signal) + ".raw"));

        // Each join is found in the recording by matching the signal around it (the tone repeats only every
        // 4410 frames, the noise never), starting from where the end of the recording puts it. Around the
        // join the recording must be the signal itself: the sink's mixing may move a sample by a few steps,
        // a frame inserted or lost would move the tone by hundreds.
        const std::size_t end = seam::EndOfLoud(heard, 2, 0);
        const std::size_t refEnd = seam::EndOfLoud(reference, 2, 0);
        ASSERT_GT(end, refEnd) << "the recording is too short";
        const std::size_t start = end - refEnd;
        const int ownStep = OwnStep(reference, joins);
        for (std::size_t join : joins) {
            const auto [at, difference] = LocateJoin(heard, reference, join, start + join);
            SCOPED_TRACE("join at reference frame " + std::to_string(join));
            EXPECT_LE(difference, kMixing);
            EXPECT_LE(seam::MaxStep(heard, 2, at - 2, at + 2), ownStep + kMixing);
            EXPECT_LT(seam::LongestQuiet(heard, 2, 0, at - 256, at + 256), kQuietRun);
        }
        EXPECT_GT(seam::LongestQuiet(heard, 2, 0, end, seam::Frames(heard, 2)), 4410u) << "silence after the end";
    }
}

// The third file is of another rate: the output is reopened for it, the first join stays gapless.
TEST(GaplessPlay, AFileOfAnotherRateStillPlaysAfterAReopen)
{
    ASSERT_TRUE(Files().Made());
    ScratchDir scratch("kestrofon-gapless");
    const std::vector<std::string> paths = {Files().Path("tone-1.mp3"), Files().Path("tone-2.mp3"),
                                            Files().Path("tone48-3.mp3")};
    seam::Samples reference = Decode(paths[0]);
    const std::size_t join = reference.size() / 2;
    const seam::Samples second = Decode(paths[1]);
    reference.insert(reference.end(), second.begin(), second.end());
    long rate = 0;
    const std::size_t thirdFrames = Decode(paths[2], &rate).size() / 2;
    ASSERT_EQ(rate, 48000);

    const seam::Samples heard = PlayAndRecord(paths, scratch.Path("rates.raw"));
    // The reopen leaves a pause (the end test's): the first stretch of 10 ms of silence after the sound
    // started ends the second file.
    const std::size_t first = seam::FirstLoud(heard, 2, 0);
    std::size_t gap = first;
    while (gap < seam::Frames(heard, 2) && seam::LongestQuiet(heard, 2, 0, gap, gap + 441) < 441)
        gap += 441;
    std::size_t secondEnd = gap;
    while (secondEnd > first && !seam::Loud(heard, 2, secondEnd - 1, 0))
        --secondEnd;
    const std::size_t refEnd = seam::EndOfLoud(reference, 2, 0);
    ASSERT_GT(secondEnd, refEnd);
    const std::size_t start = secondEnd - refEnd;
    const auto [at, difference] = LocateJoin(heard, reference, join, start + join);
    EXPECT_LE(difference, kMixing);
    EXPECT_LT(seam::LongestQuiet(heard, 2, 0, at - 256, at + 256), kQuietRun);
    // Then the third file for its whole length, resampled to the sink's rate, but for what the server cuts.
    const std::size_t third = seam::FirstLoud(seam::Samples(heard.begin() + gap * 2, heard.end()), 2, 0) + gap;
    const std::size_t thirdEnd = seam::EndOfLoud(heard, 2, 0);
    EXPECT_GT(third, secondEnd + 441);
    EXPECT_NEAR(static_cast<double>(thirdEnd - third), thirdFrames * 44100.0 / 48000.0, 2205.0);
}

// What the player shows switches to the next track within 30 ms of its first sample leaving the output.
TEST(GaplessPlay, TitleTimeAndPanelFollowTheFirstSampleHeard)
{
    ASSERT_TRUE(Files().Made());
    auto output = std::make_unique<CCaptureOutput>(CCaptureOutput::SOptions{true, 500, false});
    CCaptureOutput &capture = *output;
    SPlayerHarness h(SPlayerHarness::ELink::Port, std::make_unique<CMediaService>(std::move(output)));
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    const std::vector<std::string> paths = {Files().Path("tone-1.mp3"), Files().Path("tone-2.mp3")};
    const std::size_t firstFrames = Decode(paths[0]).size() / 2;
    h.SetEntries(paths);
    p.PlayCurrent();
    const std::string firstTitle = p.State().m_scrollTitle;

    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> sound, title, position, panel;
    const auto deadline = Clock::now() + std::chrono::seconds(6);
    while (Clock::now() < deadline && !(sound && title && position && panel)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const auto now = Clock::now();
        if (!sound && capture.HeardFrames() > firstFrames)
            sound = now;
        if (!title && p.State().m_scrollTitle != firstTitle && p.State().m_currentPath == paths[1])
            title = now;
        if (title && !position && p.State().m_elapsedText == "0:00" && p.TimeReadout()->m_value < 0.5f)
            position = now;
        if (title && !panel)
            for (const auto &[command, data] : h.TakePanel())
                if (command == kPanelTrackLow && data == 2)
                    panel = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(sound && title && position && panel);
    auto ms = [&](Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - *sound).count(); };
    EXPECT_LE(std::abs(ms(*title)), 30.0);
    EXPECT_LE(std::abs(ms(*position)), 30.0);
    EXPECT_LE(std::abs(ms(*panel)), 30.0);
    p.PowerOff();
}

// Turned off in the playlist window's menu (and remembered), the output is closed at the end of a track and
// opened again for the next, as the end test has always done.
TEST(GaplessPlay, TurnedOffInTheMenuTheOutputIsReopenedAtEachTrack)
{
    ASSERT_TRUE(Files().Made());
    auto output = std::make_unique<CCaptureOutput>(CCaptureOutput::SOptions{true, 500, false});
    CCaptureOutput &capture = *output;
    SPlayerHarness h(SPlayerHarness::ELink::None, std::make_unique<CMediaService>(std::move(output)));
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    EXPECT_TRUE(p.State().m_gapless);
    auto *gapless = p.PlaylistWindow()->findChild<QAction *>(QStringLiteral("mGapless"));
    ASSERT_NE(gapless, nullptr);
    gapless->trigger();
    EXPECT_FALSE(p.State().m_gapless);
    EXPECT_FALSE(LoadPlaybackSettings(QString::fromStdString(p.Platform().m_settingsPath)).m_gapless);

    h.SetEntries({Files().Path("tone-1.mp3"), Files().Path("tone-2.mp3")});
    p.PlayCurrent();
    ASSERT_TRUE(RunUntil([&] { return !p.State().m_playing; }, 8000));
    EXPECT_EQ(capture.OpenCount(), 2);
    p.PowerOff();
}

// AAC in MP4, through the FFmpeg module: the encoder's delay and padding are taken off by the files' edit lists,
// so three files cut from one signal join at the monitor as they did in MPEG, without a gap. The reference is
// each file as ffmpeg decodes it, cut to the length of its piece of the signal.
TEST(GaplessPlay, AacFilesOfOneSignalJoinWithoutAGapAtTheMonitor)
{
    static const CMadeFixtures aac(Fixture("make-aac-files.sh"), "kestrofon-aac");
    ASSERT_TRUE(aac.Made()) << "make-aac-files.sh failed (needs sox, ffmpeg and mutagen)";
    ScratchDir scratch("kestrofon-gapless");
    const std::int64_t lengths[] = {57331, 29001, 110311 - 57331 - 29001}; // as the script cuts them
    for (const char *signal : {"tone", "noise"}) {
        SCOPED_TRACE(signal);
        std::vector<std::string> paths;
        seam::Samples reference;
        std::vector<std::size_t> joins;
        for (int i = 0; i < 3; ++i) {
            paths.push_back(aac.Path(std::string(signal) + "-" + std::to_string(i + 1) + ".m4a"));
            const seam::Samples decoded = FfmpegDecode(paths.back(), 2, lengths[i]);
            ASSERT_EQ(decoded.size(), static_cast<std::size_t>(lengths[i]) * 2);
            if (i > 0)
                joins.push_back(reference.size() / 2);
            reference.insert(reference.end(), decoded.begin(), decoded.end());
        }
        const seam::Samples heard = PlayAndRecord(paths, scratch.Path(std::string(signal) + "-aac.raw"));
        const std::size_t end = seam::EndOfLoud(heard, 2, 0);
        const std::size_t refEnd = seam::EndOfLoud(reference, 2, 0);
        ASSERT_GT(end, refEnd) << "the recording is too short";
        const std::size_t start = end - refEnd;
        const int ownStep = OwnStep(reference, joins);
        for (std::size_t join : joins) {
            const auto [at, difference] = LocateJoin(heard, reference, join, start + join);
            SCOPED_TRACE("join at reference frame " + std::to_string(join));
            EXPECT_LE(difference, kMixing);
            EXPECT_LE(seam::MaxStep(heard, 2, at - 2, at + 2), ownStep + kMixing);
            EXPECT_LT(seam::LongestQuiet(heard, 2, 0, at - 256, at + 256), kQuietRun);
        }
    }
}
