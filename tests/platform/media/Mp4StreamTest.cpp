// AAC in MP4 through the FFmpeg module: decoded as `ffmpeg -f s16le` decodes it, to the length of the signal the
// file was made from (the encoder's delay and padding taken off), seeks that land on their frame, gapless joins,
// ReplayGain from the iTunes items, files it must refuse, and a player without the module.
#include "MediaTestSupport.h"
#include "support/FfmpegDecode.h"
#include "support/MadeFixtures.h"
#include "support/SeamCheck.h"

#include "platform/media/CaptureOutput.h"
#include "platform/media/DecoderRegistry.h"
#include "platform/media/FileInput.h"
#include "platform/media/MediaCodes.h"
#include "platform/media/MediaService.h"
#include "platform/media/Mp4Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

const CMadeFixtures &Files()
{
    static const CMadeFixtures files(FixturePath("make-aac-files.sh"), "kestrofon-aac");
    return files;
}

// The frame count of tone.m4a's signal, as the script made it.
constexpr std::int64_t kToneFrames = 110311;

// Everything Read gives from where the decoder is, up to its end.
seam::Samples ReadAll(IDecoder &decoder, std::size_t limitFrames = SIZE_MAX)
{
    seam::Samples out;
    std::vector<std::int16_t> buffer(1000 * decoder.Channels());
    while (seam::Frames(out, decoder.Channels()) < limitFrames) {
        const std::size_t want = std::min<std::size_t>(1000, limitFrames - seam::Frames(out, decoder.Channels()));
        const long n = decoder.Read(buffer.data(), want);
        if (n <= 0) {
            EXPECT_EQ(n, 0) << "a read failed";
            break;
        }
        out.insert(out.end(), buffer.begin(), buffer.begin() + n * decoder.Channels());
    }
    return out;
}

std::unique_ptr<IDecoder> Open(const std::string &name, int expected = kMediaOk)
{
    std::unique_ptr<IDecoder> decoder;
    EXPECT_EQ(OpenDecoder(Files().Path(name), decoder), expected) << name;
    return decoder;
}

} // namespace

TEST(Mp4Stream, DecodesAsFfmpegToTheSignalsOwnLength)
{
    ASSERT_TRUE(Files().Made()) << "make-aac-files.sh failed (needs sox, ffmpeg and mutagen)";
    struct SCase {
        const char *file;
        unsigned rate, channels;
        std::int64_t frames;   // the signal the file was made from
        const char *reference; // decoded by ffmpeg for the samples
    };
    const SCase cases[] = {
        // The edit list cuts the delay; its end, in milliseconds, is made exact by the sample table.
        {"tone.m4a", 44100, 2, kToneFrames, "tone.m4a"},
        // No edit list, the same audio: the iTunSMPB item gives the delay and the length.
        {"smpb.m4a", 44100, 2, kToneFrames, "tone.m4a"},
        // Six channels mixed down as ffmpeg -ac 2 does; 96 kHz; mono kept mono.
        {"six.m4a", 48000, 2, 96000, "six.m4a"},
        {"hi.m4a", 96000, 2, 96000, "hi.m4a"},
        {"mono.m4a", 22050, 1, 30011, "mono.m4a"},
        // Neither: nothing says where the delay ends, so its 1024 frames play, as in every player.
        {"plain.m4a", 44100, 2, kToneFrames + 1024, "plain.m4a"},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.file);
        const std::unique_ptr<IDecoder> decoder = Open(c.file);
        ASSERT_NE(decoder, nullptr);
        EXPECT_STREQ(decoder->CodecName(), kMp4Decoder);
        EXPECT_EQ(decoder->Rate(), c.rate);
        EXPECT_EQ(decoder->Channels(), c.channels);
        EXPECT_EQ(decoder->LengthFrames(), c.frames);
        const seam::Samples decoded = ReadAll(*decoder);
        EXPECT_EQ(static_cast<std::int64_t>(seam::Frames(decoded, c.channels)), c.frames);
        const seam::Samples reference = FfmpegDecode(Files().Path(c.reference), c.channels, c.frames);
        ASSERT_EQ(decoded.size(), reference.size());
        EXPECT_TRUE(decoded == reference) << "differs from ffmpeg's decode";
    }
}

// A seek lands on its frame: what follows is what a play from the start gives there. AAC's noise substitution
// draws on a random generator that a seek does not rewind, so the samples may differ by a little (33 at most
// here); a frame early or late differs by some 1000 on this tone.
TEST(Mp4Stream, SeekLandsOnTheFrame)
{
    ASSERT_TRUE(Files().Made());
    const std::unique_ptr<IDecoder> decoder = Open("tone.m4a");
    ASSERT_NE(decoder, nullptr);
    const seam::Samples whole = ReadAll(*decoder);
    ASSERT_EQ(static_cast<std::int64_t>(seam::Frames(whole, 2)), kToneFrames);
    for (const std::int64_t target :
         {std::int64_t{44117}, std::int64_t{1}, std::int64_t{0}, std::int64_t{1023}, std::int64_t{1024},
          std::int64_t{8191}, std::int64_t{100000}, kToneFrames - 1, kToneFrames}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(decoder->Seek(target));
        const seam::Samples got = ReadAll(*decoder, 4096);
        const std::size_t expected = static_cast<std::size_t>(std::min<std::int64_t>(4096, kToneFrames - target));
        ASSERT_EQ(seam::Frames(got, 2), expected);
        const seam::Samples there(whole.begin() + target * 2, whole.begin() + target * 2 + expected * 2);
        EXPECT_LE(MaxDifference(got, there, 0), 128);
    }
    EXPECT_FALSE(decoder->Seek(kToneFrames + 1));
    EXPECT_FALSE(decoder->Seek(-1));
}

TEST(Mp4Stream, ReplayGainComesFromTheITunesItems)
{
    ASSERT_TRUE(Files().Made());
    const std::unique_ptr<IDecoder> plain = Open("tone.m4a");
    const std::unique_ptr<IDecoder> tagged = Open("gain.m4a");
    ASSERT_TRUE(plain && tagged);
    EXPECT_FALSE(plain->GainTags().Any());
    const SReplayGainTags &tags = tagged->GainTags();
    ASSERT_TRUE(tags.track && tags.album);
    EXPECT_DOUBLE_EQ(tags.track->gainDb, -6.5);
    EXPECT_DOUBLE_EQ(tags.track->peak, 0.501187);
    EXPECT_DOUBLE_EQ(tags.album->gainDb, 2.25);
    EXPECT_DOUBLE_EQ(tags.album->peak, 0.75);

    // The stage applies to what Read gives, as for MPEG.
    const SGainStage stage = ChooseGainStage(tags, {EReplayGainMode::Track, 0.0});
    tagged->SetGain(stage);
    seam::Samples expected = ReadAll(*plain, 5000);
    ApplyGainStage(stage, expected.data(), expected.size());
    EXPECT_EQ(ReadAll(*tagged, 5000), expected);
}

// Files of the wrong kind are passed over with a reason, or played by the decoder their content calls for.
TEST(Mp4Stream, BadInputIsRefusedOrPlayedByWhatItHolds)
{
    ASSERT_TRUE(Files().Made());
    ScratchDir dir;
    ASSERT_TRUE(dir.Made());
    const std::string ftypOnly = std::string("\0\0\0\x14"
                                             "ftypM4A \0\0\0\0M4A ",
                                             20);
    std::string junk = std::string("\0\0\0\x18"
                                   "ftypM4A \0\0\0\0M4A isom",
                                   24) +
                       std::string("\0\0\x10\0moov", 8);
    for (int i = 0; i < 4096; ++i)
        junk += static_cast<char>(i * 37);
    struct SCase {
        std::string path;
        int result;
        const char *decoder; // the one that opens it
    };
    const SCase cases[] = {
        // Cut short in its audio: plays up to the last whole packet, and says so in its length.
        {Files().Path("truncated.m4a"), kMediaOk, kMp4Decoder},
        // Cut short where its index was: nothing to play.
        {Files().Path("truncated-index.m4a"), kMediaErrNotMpegAudio, nullptr},
        {Files().Path("mp3-named.m4a"), kMediaOk, kMpegDecoder},
        {Files().Path("mp3-inside.m4a"), kMediaErrNotMpegAudio, nullptr},
        {Files().Path("cover.m4a"), kMediaErrNotMpegAudio, nullptr},
        {dir.Write("ftyp-only.m4a", ftypOnly), kMediaErrNotMpegAudio, nullptr},
        {dir.Write("junk.m4a", junk), kMediaErrNotMpegAudio, nullptr},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.path);
        std::unique_ptr<IDecoder> decoder;
        ASSERT_EQ(OpenDecoder(c.path, decoder), c.result);
        if (c.decoder == nullptr)
            continue;
        EXPECT_STREQ(decoder->CodecName(), c.decoder);
        const seam::Samples all = ReadAll(*decoder);
        EXPECT_EQ(static_cast<std::int64_t>(seam::Frames(all, decoder->Channels())), decoder->LengthFrames());
    }
    std::unique_ptr<IDecoder> truncated = Open("truncated.m4a");
    ASSERT_NE(truncated, nullptr);
    EXPECT_GT(truncated->LengthFrames(), kToneFrames / 2);
    EXPECT_LT(truncated->LengthFrames(), kToneFrames);
    EXPECT_EQ(IdentifyDecoder(Files().Path("tone.m4a")), kMp4Decoder);
    EXPECT_EQ(IdentifyDecoder(Files().Path("mp3-named.m4a")), kMpegDecoder);
}

// Without the module (the player's package alone) such a file is passed over with a reason that says what to
// install; nothing else changes.
TEST(Mp4Stream, WithoutTheModuleTheFileIsRefusedWithAReason)
{
    ASSERT_TRUE(Files().Made());
    ScratchDir dir;
    ASSERT_TRUE(dir.Made());
    EXPECT_EQ(LoadMp4Module(dir.Path("kestrofon-ffmpeg.so")), nullptr);
    EXPECT_EQ(LoadMp4Module(dir.Write("not-a-library.so", "nothing")), nullptr);
    EXPECT_NE(LoadMp4Module(Mp4ModulePath()), nullptr) << Mp4ModulePath();

    auto input = std::make_unique<CFileInput>();
    ASSERT_EQ(input->Open(Files().Path("tone.m4a")), 0);
    std::unique_ptr<IDecoder> decoder;
    EXPECT_EQ(CMp4Stream::OpenWith(nullptr, std::move(input), decoder), kMediaErrNoModule);
    EXPECT_EQ(decoder, nullptr);
    EXPECT_NE(std::strstr(MediaErrorText(kMediaErrNoModule), "kestrofon-ffmpeg"), nullptr);
}

// The gapless joins of the MPEG tests, for AAC: three files cut from one signal play as their decodes joined,
// sample for sample, with no silence at a join; a file of another rate cannot follow on.
TEST(Mp4Stream, ThreeFilesPlayGaplessly)
{
    ASSERT_TRUE(Files().Made());
    for (const char *signal : {"tone", "noise"}) {
        SCOPED_TRACE(signal);
        auto output = std::make_unique<CCaptureOutput>(CCaptureOutput::SOptions{true, 300, true});
        CCaptureOutput &capture = *output;
        CMediaService service(std::move(output));
        CNoticeRecorder notices(true);
        const std::int64_t lengths[] = {57331, 29001, kToneFrames - 57331 - 29001};
        std::vector<std::string> paths;
        seam::Samples reference;
        std::vector<std::size_t> joins;
        for (int i = 0; i < 3; ++i) {
            paths.push_back(Files().Path(std::string(signal) + "-" + std::to_string(i + 1) + ".m4a"));
            if (i > 0)
                joins.push_back(seam::Frames(reference, 2));
            const seam::Samples piece = FfmpegDecode(paths.back(), 2, lengths[i]);
            ASSERT_EQ(static_cast<std::int64_t>(seam::Frames(piece, 2)), lengths[i]);
            reference.insert(reference.end(), piece.begin(), piece.end());
        }
        ASSERT_EQ(Send(service, OpenCommand(paths[0])), kMediaOk);
        ASSERT_EQ(Send(service, "play mpeg from 0 notify", &notices), kMediaOk);
        for (std::size_t i = 1; i < paths.size(); ++i) {
            const std::size_t expected = 1 + 3 * (i - 1);
            ASSERT_EQ(notices.WaitFor(expected, std::chrono::seconds(5)).size(), expected);
            EXPECT_EQ(service.Continue(Files().Path("tone48-3.m4a"), &notices), kMediaErrNotReady);
            ASSERT_EQ(service.Continue(paths[i], &notices), kMediaOk);
        }
        ASSERT_EQ(notices.WaitFor(8, std::chrono::seconds(8)).size(), 8u);
        EXPECT_EQ(capture.OpenCount(), 1);
        const seam::Samples heard = capture.Heard();
        ASSERT_EQ(heard.size(), reference.size()) << "frames inserted or lost";
        EXPECT_TRUE(heard == reference);
        for (std::size_t join : joins)
            EXPECT_LT(seam::LongestQuiet(heard, 2, 0, join - 64, join + 64), 4u) << "at frame " << join;
    }
}
