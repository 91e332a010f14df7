// Gapless continuation in the media service: one signal cut into three MP3 files plays back as the signal,
// sample for sample, through an output that plays at real-time pace; status and notices follow the sound.
#include "MediaTestSupport.h"
#include "support/MadeFixtures.h"
#include "support/SeamCheck.h"

#include "platform/media/CaptureOutput.h"
#include "platform/media/DecoderRegistry.h"
#include "platform/media/MediaCodes.h"
#include "platform/media/MediaService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace
{

const CMadeFixtures &Files()
{
    static const CMadeFixtures files(FixturePath("make-seam-files.sh"), "kestrofon-seam");
    return files;
}

// One signal cut into three files of each of the other formats (tests/fixtures/make-format-files.sh).
const CMadeFixtures &FormatFiles()
{
    static const CMadeFixtures files(FixturePath("make-format-files.sh"), "kestrofon-formats");
    return files;
}

// A file decoded alone, from its start, by the decoder the registry gives it.
SDecoded DecodeAlone(const std::string &path)
{
    std::unique_ptr<IDecoder> decoder;
    SDecoded out;
    if (OpenDecoder(path, decoder) != kMediaOk)
        return out;
    out.rate = decoder->Rate();
    out.channels = decoder->Channels();
    std::vector<std::int16_t> block(4096 * out.channels);
    for (long got; (got = decoder->Read(block.data(), 4096)) > 0;)
        out.samples.insert(out.samples.end(), block.begin(), block.begin() + got * out.channels);
    return out;
}

// Index of the first notice equal to flags, or -1.
long IndexOf(const std::vector<int> &notices, int flags)
{
    const auto it = std::find(notices.begin(), notices.end(), flags);
    return it == notices.end() ? -1 : it - notices.begin();
}

struct SGaplessCase {
    const char *name;
    const char *files[3];
    CMediaService::EOpening opening = CMediaService::EOpening::OnCaller;
    const CMadeFixtures &(*fixtures)() = &Files;
};

class GaplessJoins : public ::testing::TestWithParam<SGaplessCase>
{
};

// Each file is handed over when the one before it has been decoded, as the player does. A service that
// opens in the background is also told each file ahead, as the player tells it once the file before is open,
// so that a busy machine (a parallel build, a sanitizer) still has it ready at the seam.
TEST_P(GaplessJoins, ThreeFilesPlayAsTheSignalTheyWereCutFrom)
{
    const CMadeFixtures &files = GetParam().fixtures();
    const bool mpeg = &files == &Files();
    ASSERT_TRUE(files.Made()) << "the fixture script failed (needs sox, lame, flac, vorbis-tools, opus-tools)";
    auto output = std::make_unique<CCaptureOutput>(CCaptureOutput::SOptions{true, 300, true});
    CCaptureOutput &capture = *output;
    const bool background = GetParam().opening == CMediaService::EOpening::InBackground;
    CMediaService service(std::move(output), GetParam().opening);
    CNoticeRecorder notices(true);
    std::vector<std::string> paths;
    seam::Samples reference;
    std::vector<std::size_t> joins; // frames where files 2 and 3 start
    unsigned channels = 0;
    for (const char *name : GetParam().files) {
        paths.push_back(files.Path(name));
        // MPEG by libmpg123 itself; the other formats by their own decoder, each file alone.
        const SDecoded decoded = mpeg ? DecodeReference(paths.back()) : DecodeAlone(paths.back());
        ASSERT_GT(decoded.Frames(), 0u) << name;
        channels = decoded.channels;
        joins.push_back(reference.size() / channels);
        reference.insert(reference.end(), decoded.samples.begin(), decoded.samples.end());
    }
    joins.erase(joins.begin());

    ASSERT_EQ(Send(service, OpenCommand(paths[0])), kMediaOk);
    ASSERT_EQ(Send(service, "play mpeg from 0 notify", &notices), kMediaOk);
    if (background)
        service.Prepare(paths[1]);
    for (std::size_t i = 1; i < paths.size(); ++i) {
        // Decoded, then (after the first) Successful and Continued at the seam: 3 notices per file after it.
        const std::size_t expected = 1 + 3 * (i - 1);
        const std::vector<int> got = notices.WaitFor(expected, std::chrono::seconds(5));
        ASSERT_EQ(got.size(), expected);
        ASSERT_EQ(got.back(), kMediaNotifyDecoded);
        if (background) {
            ASSERT_EQ(service.Continue(paths[i], &notices), kMediaOk);
            if (i + 1 < paths.size())
                service.Prepare(paths[i + 1]);
            continue;
        }
        // A file of another format cannot follow on; nothing changes.
        if (mpeg)
            EXPECT_EQ(service.Continue(Files().Path("tone48-3.mp3"), &notices), kMediaErrNotReady);
        ASSERT_EQ(service.Continue(paths[i], &notices), kMediaOk);
        // Only one continuation at a time.
        EXPECT_EQ(service.Continue(paths[i], &notices), kMediaErrNotReady);
    }
    const std::vector<int> got = notices.WaitFor(8, std::chrono::seconds(8));
    EXPECT_EQ(got, (std::vector<int>{kMediaNotifyDecoded, kMediaNotifySuccessful, kMediaNotifyContinued,
                                     kMediaNotifyDecoded, kMediaNotifySuccessful, kMediaNotifyContinued,
                                     kMediaNotifyDecoded, kMediaNotifySuccessful}));
    EXPECT_EQ(service.Mode(), kMediaModeStopped);
    EXPECT_EQ(capture.OpenCount(), 1);

    const seam::Samples heard = capture.Heard();
    ASSERT_EQ(heard.size(), reference.size()) << "frames inserted or lost";
    EXPECT_EQ(seam::MaxDifference(heard, reference, channels, 0), 0);
    // The signal's own largest step, as lame coded it: within each file, edges included (a lossy coder's
    // error is largest at a file's edges). A join adds no step beyond that.
    int ownStep = 0;
    std::size_t from = 0;
    for (std::size_t join : joins) {
        ownStep = std::max(ownStep, seam::MaxStep(heard, channels, from, join));
        from = join;
    }
    ownStep = std::max(ownStep, seam::MaxStep(heard, channels, from, heard.size() / channels));
    for (std::size_t join : joins) {
        EXPECT_LE(seam::MaxStep(heard, channels, join - 2, join + 2), ownStep) << "at frame " << join;
        // Noise has a silent frame now and then of its own; an inserted gap is a run of them.
        EXPECT_LT(seam::LongestQuiet(heard, channels, 0, join - 64, join + 64), 4u) << "at frame " << join;
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, GaplessJoins,
                         ::testing::Values(SGaplessCase{"tone", {"tone-1.mp3", "tone-2.mp3", "tone-3.mp3"}},
                                           SGaplessCase{"noise", {"noise-1.mp3", "noise-2.mp3", "noise-3.mp3"}},
                                           SGaplessCase{"tone_opened_in_the_background",
                                                        {"tone-1.mp3", "tone-2.mp3", "tone-3.mp3"},
                                                        CMediaService::EOpening::InBackground},
                                           SGaplessCase{"flac", {"piece-1.flac", "piece-2.flac", "piece-3.flac"},
                                                        CMediaService::EOpening::OnCaller, &FormatFiles},
                                           SGaplessCase{"vorbis", {"piece-1.ogg", "piece-2.ogg", "piece-3.ogg"},
                                                        CMediaService::EOpening::OnCaller, &FormatFiles},
                                           SGaplessCase{"opus", {"piece-1.opus", "piece-2.opus", "piece-3.opus"},
                                                        CMediaService::EOpening::OnCaller, &FormatFiles},
                                           SGaplessCase{"wav_opened_in_the_background",
                                                        {"piece-1.wav", "piece-2.wav", "piece-3.wav"},
                                                        CMediaService::EOpening::InBackground, &FormatFiles}),
                         [](const auto &info) { return std::string(info.param.name); });

// Until the seam is heard the device is the old track's; after it, the new one's.
TEST(GaplessContinuation, StatusFollowsTheSoundAndCommandsDropWhatIsQueued)
{
    ASSERT_TRUE(Files().Made());
    auto output = std::make_unique<CCaptureOutput>(CCaptureOutput::SOptions{true, 300, false});
    CCaptureOutput &capture = *output;
    CMediaService service(std::move(output));
    CNoticeRecorder notices(true);
    const long firstLength = DecodeReference(Files().Path("tone-1.mp3")).LengthMs();
    const long secondLength = DecodeReference(Files().Path("tone-2.mp3")).LengthMs();

    // Not while stopped, and not before the decoding has ended.
    ASSERT_EQ(Send(service, OpenCommand(Files().Path("tone-1.mp3"))), kMediaOk);
    EXPECT_EQ(service.Continue(Files().Path("tone-2.mp3"), &notices), kMediaErrNotReady);
    ASSERT_EQ(Send(service, "play mpeg from 0 notify", &notices), kMediaOk);
    EXPECT_EQ(service.Continue(Files().Path("tone-2.mp3"), &notices), kMediaErrNotReady);
    EXPECT_EQ(service.Continue(Files().Path("missing.mp3"), &notices), kMediaErrFileNotFound);

    ASSERT_EQ(notices.WaitFor(1, std::chrono::seconds(5)).size(), 1u);
    ASSERT_EQ(service.Continue(Files().Path("tone-2.mp3"), &notices), kMediaOk);
    EXPECT_EQ(StatusMs(service, "length"), firstLength);
    EXPECT_LE(StatusMs(service, "position"), firstLength);
    ASSERT_EQ(notices.WaitFor(3, std::chrono::seconds(2)).size(), 3u);
    EXPECT_EQ(StatusMs(service, "length"), secondLength);
    // Counted from the new track's start (the old count would be past firstLength); the slack is for a test
    // thread that a loaded machine holds back after the notice.
    EXPECT_LT(StatusMs(service, "position"), 300);

    // A seek before the next seam plays the track being heard, and the queued one never comes.
    ASSERT_EQ(notices.WaitFor(4, std::chrono::seconds(5)).size(), 4u);
    ASSERT_EQ(service.Continue(Files().Path("tone-3.mp3"), &notices), kMediaOk);
    ASSERT_EQ(Send(service, "play mpeg from 500 notify", &notices), kMediaOk);
    EXPECT_EQ(StatusMs(service, "length"), secondLength);
    const long sought = StatusMs(service, "position");
    EXPECT_GE(sought, 500);
    EXPECT_LT(sought, 800);
    std::vector<int> got = notices.WaitFor(6, std::chrono::seconds(5));
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[4], kMediaNotifySuperseded);
    EXPECT_EQ(got[5], kMediaNotifyDecoded);
    // Stop drops a continuation as well.
    ASSERT_EQ(service.Continue(Files().Path("tone-3.mp3"), &notices), kMediaOk);
    ASSERT_EQ(Send(service, "stop mpeg"), kMediaOk);
    got = notices.WaitFor(8, std::chrono::seconds(5));
    EXPECT_EQ(IndexOf(got, kMediaNotifyContinued), 2);
    EXPECT_EQ(got.back(), kMediaNotifyAborted);
    EXPECT_EQ(StatusMs(service, "length"), secondLength);
    EXPECT_EQ(capture.OpenCount(), 1);
}

// In the background, a continuation whose file opens only after a command has been sent is not queued: the
// command is about the track being heard.
TEST(GaplessContinuation, InTheBackgroundAFileThatOpensAfterACommandIsDropped)
{
    ASSERT_TRUE(Files().Made());
    CHeldOpens opens;
    const std::string next = Files().Path("tone-2.mp3");
    opens.Hold(next);
    CMediaService service(std::make_unique<CCaptureOutput>(CCaptureOutput::SOptions{true, 300, false}),
                          CMediaService::EOpening::InBackground, opens.Opener());
    CNoticeRecorder notices(true);
    const long firstLength = DecodeReference(Files().Path("tone-1.mp3")).LengthMs();
    ASSERT_EQ(Send(service, OpenCommand(Files().Path("tone-1.mp3"))), kMediaOk);
    ASSERT_EQ(Send(service, "play mpeg from 0 notify", &notices), kMediaOk);
    ASSERT_EQ(notices.WaitFor(1, std::chrono::seconds(5)), std::vector<int>{kMediaNotifyDecoded});
    ASSERT_EQ(service.Continue(next, &notices), kMediaOk);
    ASSERT_TRUE(opens.WaitStarted(1, std::chrono::seconds(5)));
    ASSERT_EQ(Send(service, "play mpeg from 200 notify", &notices), kMediaOk);
    opens.Release();
    // The seek stopped tone-2's open at its first read.
    ASSERT_EQ(opens.WaitResults(2, std::chrono::seconds(5)), (std::vector<int>{kMediaOk, kMediaErrRead}));
    const std::vector<int> got = notices.WaitFor(4, std::chrono::seconds(8));
    EXPECT_EQ(got, (std::vector<int>{kMediaNotifyDecoded, kMediaNotifySuperseded, kMediaNotifyDecoded,
                                     kMediaNotifySuccessful}));
    EXPECT_EQ(StatusMs(service, "length"), firstLength);
}

// In the background, a continuation is taken before its file is read: one that cannot follow after all (another
// rate, a file that does not open) is said by a notice, and the play ends as it would have alone.
TEST(GaplessContinuation, InTheBackgroundAContinuationThatCannotFollowSaysSo)
{
    ASSERT_TRUE(Files().Made());
    for (const std::string &next : {Files().Path("tone48-3.mp3"), Files().Path("missing.mp3")}) {
        SCOPED_TRACE(next);
        CNoticeRecorder notices(true);
        CMediaService service(std::make_unique<CCaptureOutput>(CCaptureOutput::SOptions{true, 300, false}),
                              CMediaService::EOpening::InBackground);
        ASSERT_EQ(Send(service, OpenCommand(Files().Path("tone-1.mp3"))), kMediaOk);
        ASSERT_EQ(Send(service, "play mpeg from 0 notify", &notices), kMediaOk);
        ASSERT_EQ(notices.WaitFor(1, std::chrono::seconds(5)), std::vector<int>{kMediaNotifyDecoded});
        ASSERT_EQ(service.Continue(next, &notices), kMediaOk);
        std::vector<int> got = notices.WaitFor(3, std::chrono::seconds(5));
        std::sort(got.begin() + 1, got.end()); // the notice and the end may come in either order
        EXPECT_EQ(got, (std::vector<int>{kMediaNotifyDecoded, kMediaNotifySuccessful, kMediaNotifyNotContinued}));
    }
}

// A file opened ahead is taken by the Continue that names it: one whose open is still under way at the end of
// decoding is queued the moment it is open, and joins without a gap. A Continue of another file (the rule
// changed its mind) opens that one instead.
TEST(GaplessContinuation, AFileOpenedAheadIsQueuedOnceOpen)
{
    ASSERT_TRUE(Files().Made());
    for (const bool otherChoice : {false, true}) {
        SCOPED_TRACE(otherChoice ? "another file continues" : "the file opened ahead continues");
        CHeldOpens opens;
        const std::string ahead = Files().Path("tone-2.mp3"), other = Files().Path("tone-3.mp3");
        opens.Hold(ahead);
        auto output = std::make_unique<CCaptureOutput>(CCaptureOutput::SOptions{true, 300, true});
        CCaptureOutput &capture = *output;
        CMediaService service(std::move(output), CMediaService::EOpening::InBackground, opens.Opener());
        CNoticeRecorder notices(true);
        ASSERT_EQ(Send(service, OpenCommand(Files().Path("tone-1.mp3"))), kMediaOk);
        ASSERT_EQ(Send(service, "play mpeg from 0 notify", &notices), kMediaOk);
        service.Prepare(ahead);
        ASSERT_TRUE(opens.WaitStarted(1, std::chrono::seconds(5)));
        ASSERT_EQ(notices.WaitFor(1, std::chrono::seconds(5)), std::vector<int>{kMediaNotifyDecoded});
        ASSERT_EQ(service.Continue(otherChoice ? other : ahead, &notices), kMediaOk);
        opens.Release();
        EXPECT_EQ(notices.WaitFor(3, std::chrono::seconds(5)),
                  (std::vector<int>{kMediaNotifyDecoded, kMediaNotifySuccessful, kMediaNotifyContinued}));
        const SDecoded first = DecodeReference(Files().Path("tone-1.mp3"));
        const SDecoded second = DecodeReference(otherChoice ? other : ahead);
        ASSERT_TRUE(WaitUntil([&] { return service.Mode() == kMediaModeStopped; }, std::chrono::seconds(8)));
        EXPECT_EQ(capture.Heard().size(), first.samples.size() + second.samples.size()) << "a gap, or a lost seam";
        EXPECT_EQ(capture.OpenCount(), 1);
    }
}

} // namespace
