// The decoders of FLAC, Ogg Vorbis, Ogg Opus, WAV and AIFF against each format's reference decoder: the same
// samples (bit for bit where the format is lossless), the same length, seeks that land on the sample, surround
// mixed down to the right side, ReplayGain read from the comments, and files cut short or mislabelled played
// as far as they go or refused.
#include "MediaTestSupport.h"
#include "support/MadeFixtures.h"

#include "platform/media/DecoderRegistry.h"
#include "platform/media/MediaCodes.h"
#include "platform/media/PcmConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace
{

const CMadeFixtures &Files()
{
    static const CMadeFixtures files(FixturePath("make-format-files.sh"), "kestrofon-formats");
    return files;
}

// The whole stream from where the decoder is, in reads of an odd size; samples empty when a read fails.
SDecoded DecodeRest(IDecoder &decoder, bool *failed = nullptr)
{
    SDecoded out{decoder.Rate(), decoder.Channels(), {}};
    std::vector<std::int16_t> block(1001 * 2);
    long got = 0;
    while ((got = decoder.Read(block.data(), 1001)) > 0)
        out.samples.insert(out.samples.end(), block.begin(), block.begin() + got * decoder.Channels());
    if (failed != nullptr)
        *failed = got < 0;
    return out;
}

SDecoded DecodeFile(const std::string &path)
{
    std::unique_ptr<IDecoder> decoder;
    if (OpenDecoder(path, decoder) != kMediaOk)
        return {};
    return DecodeRest(*decoder);
}

// Largest difference over the samples both have, and the count each has.
int MaxDiff(const std::vector<std::int16_t> &a, const std::vector<std::int16_t> &b, std::size_t bFrom = 0)
{
    int most = 0;
    for (std::size_t i = 0; i < a.size() && bFrom + i < b.size(); ++i)
        most = std::max(most, std::abs(a[i] - b[bFrom + i]));
    return most;
}

// How far a from b[bFrom ...] is, as the root mean square of the difference against b's own, over what both
// have: 0 for the same samples; a shift by one sample of band-limited noise gives about 0.5.
double RelativeError(const std::vector<std::int16_t> &a, const std::vector<std::int16_t> &b, std::size_t bFrom)
{
    double error = 0, signal = 0;
    for (std::size_t i = 0; i < a.size() && bFrom + i < b.size(); ++i) {
        const double d = double(a[i]) - b[bFrom + i];
        error += d * d;
        signal += double(b[bFrom + i]) * b[bFrom + i];
    }
    return signal == 0 ? 0 : std::sqrt(error / signal);
}

double Rms(const std::vector<std::int16_t> &samples, unsigned channels, unsigned channel)
{
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = channel; i < samples.size(); i += channels, ++n)
        sum += double(samples[i]) * samples[i];
    return n == 0 ? 0 : std::sqrt(sum / n);
}

struct SFormatCase {
    const char *file;
    const char *reference; // decoded by the format's reference decoder; "music.s16": raw samples from sox
    const char *codec;
    unsigned rate;
    unsigned channels;
    int tolerance; // 0: bit for bit
    // Whether a decoder with a memory of its own starts decoding a little before a seek's target (Opus: 80 ms),
    // so that what follows converges on the continuous decode rather than matching it bit for bit.
    bool settling = false;
};

const SFormatCase kFormats[] = {
    {"music.wav", "music.s16", "WAV", 44100, 2, 0},
    {"music.aiff", "music.s16", "AIFF", 44100, 2, 0},
    {"music-f32.wav", "music.s16", "WAV", 44100, 2, 0},
    {"music.flac", "music.flac.ref.wav", "FLAC", 44100, 2, 0},
    // 24 bits to 16: the reference's 24-bit samples are rounded on the way in, and a tie may go either way.
    {"hires.flac", "hires.flac.ref.wav", "FLAC", 96000, 2, 1},
    {"music.ogg", "music.ogg.ref.wav", "Vorbis", 44100, 2, 1},
    {"mono.ogg", "mono.ogg.ref.wav", "Vorbis", 44100, 1, 1},
    {"music.opus", "music.opus.ref.wav", "Opus", 48000, 2, 0, true},
    {"mono.opus", "mono.opus.ref.wav", "Opus", 48000, 1, 0, true},
};

std::vector<std::int16_t> ReferenceSamples(const std::string &name)
{
    if (name.ends_with(".s16")) {
        std::ifstream in(Files().Path(name), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::int16_t> samples(bytes.size() / 2);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                                   static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
        return samples;
    }
    // A reference decoder's 16-bit WAV; the 24-bit one passes through the WAV decoder's rounding.
    return DecodeFile(Files().Path(name)).samples;
}

class FormatDecode : public ::testing::TestWithParam<SFormatCase>
{
};

TEST_P(FormatDecode, MatchesTheReferenceDecoderInLengthSamplesAndSeeks)
{
    ASSERT_TRUE(Files().Made()) << "make-format-files.sh failed (needs sox, flac, vorbis-tools, opus-tools, ffmpeg)";
    const SFormatCase &c = GetParam();
    const std::vector<std::int16_t> reference = ReferenceSamples(c.reference);
    ASSERT_FALSE(reference.empty());

    std::unique_ptr<IDecoder> decoder;
    ASSERT_EQ(OpenDecoder(Files().Path(c.file), decoder), kMediaOk);
    EXPECT_EQ(IdentifyDecoder(Files().Path(c.file)), c.codec == std::string("AIFF") ? "WAV" : c.codec);
    EXPECT_STREQ(decoder->CodecName(), c.codec);
    EXPECT_EQ(decoder->Rate(), c.rate);
    ASSERT_EQ(decoder->Channels(), c.channels);
    EXPECT_EQ(decoder->LengthFrames(), static_cast<std::int64_t>(reference.size() / c.channels));

    const SDecoded whole = DecodeRest(*decoder);
    ASSERT_EQ(whole.samples.size(), reference.size());
    EXPECT_LE(MaxDiff(whole.samples, reference), c.tolerance);

    // Seeks land on the sample: what follows is the reference from there, wherever the target falls in the
    // coder's blocks. Back to the start, and to the very end, where nothing is left.
    for (const std::int64_t frame : {std::int64_t{33333}, std::int64_t{4097}, std::int64_t{0}, decoder->LengthFrames()}) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(decoder->Seek(frame));
        const SDecoded rest = DecodeRest(*decoder);
        const std::size_t from = static_cast<std::size_t>(frame) * c.channels;
        ASSERT_EQ(rest.samples.size(), reference.size() - from);
        if (!c.settling || frame == 0 || frame == decoder->LengthFrames()) {
            EXPECT_LE(MaxDiff(rest.samples, reference, from), c.tolerance);
        } else {
            // A decoder with a memory of its own starts a little before the target and is close to the
            // continuous decode, not equal to it: close where it should be, far from it one frame off.
            EXPECT_LT(RelativeError(rest.samples, reference, from), 0.01);
            EXPECT_GT(RelativeError(rest.samples, reference, from + c.channels), 0.1);
        }
    }
    EXPECT_FALSE(decoder->Seek(decoder->LengthFrames() + 1));
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatDecode, ::testing::ValuesIn(kFormats), [](const auto &info) {
    std::string name = info.param.file;
    std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    return name;
});

// A file holds exactly the samples it was made from: no encoder delay or padding is heard, so pieces of one
// signal join into the whole (their joins through the service are in GaplessTest).
TEST(FormatDecode, PiecesKeepTheirExactLength)
{
    ASSERT_TRUE(Files().Made());
    const std::int64_t whole = 3.3 * 44100;
    const std::int64_t pieces[] = {57331, 49001, whole - 57331 - 49001};
    for (const char *ext : {"wav", "flac", "ogg", "opus"}) {
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(std::string(ext) + " piece " + std::to_string(i + 1));
            std::unique_ptr<IDecoder> decoder;
            ASSERT_EQ(OpenDecoder(Files().Path("piece-" + std::to_string(i + 1) + "." + ext), decoder), kMediaOk);
            // Opus codes at 48 kHz: the encoder resampled each piece, and its length says so to the sample.
            const std::int64_t expected = std::string(ext) == "opus" ? (pieces[i] * 48000 + 44099) / 44100 : pieces[i];
            EXPECT_EQ(decoder->LengthFrames(), expected);
            EXPECT_EQ(static_cast<std::int64_t>(DecodeRest(*decoder).Frames()), expected);
        }
    }
}

// Six channels come out as two: a tone in the centre alone sounds on both sides alike, one in the front left
// on the left alone, whichever order the format keeps its channels in.
TEST(FormatDecode, SurroundIsMixedDownToTheRightSides)
{
    ASSERT_TRUE(Files().Made());
    for (const char *ext : {"wav", "flac", "ogg", "opus"}) {
        SCOPED_TRACE(ext);
        const SDecoded centre = DecodeFile(Files().Path(std::string("centre.") + ext));
        const SDecoded left = DecodeFile(Files().Path(std::string("left.") + ext));
        ASSERT_EQ(centre.channels, 2u);
        ASSERT_EQ(left.channels, 2u);
        const double centreLeft = Rms(centre.samples, 2, 0), centreRight = Rms(centre.samples, 2, 1);
        EXPECT_GT(centreLeft, 1000);
        EXPECT_NEAR(centreLeft / centreRight, 1.0, 0.02);
        EXPECT_GT(Rms(left.samples, 2, 0), 1000);
        EXPECT_LT(Rms(left.samples, 2, 1), Rms(left.samples, 2, 0) / 30); // a lossy coder leaks a little
    }
}

TEST(FormatDecode, ReplayGainComesFromTheComments)
{
    ASSERT_TRUE(Files().Made());
    struct SCase {
        const char *file;
        double track, trackPeak, album;
    };
    // Opus: R128_TRACK_GAIN -3072/256 = -12 dB towards -23 LUFS is -7 dB towards ReplayGain's level; album 1 + 5.
    const SCase cases[] = {{"gain.flac", -7.25, 0.5, 1.5}, {"gain.ogg", -7.25, 0.5, 1.5}, {"gain.opus", -7.0, 0.0, 6.0}};
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.file);
        std::unique_ptr<IDecoder> decoder;
        ASSERT_EQ(OpenDecoder(Files().Path(c.file), decoder), kMediaOk);
        const SReplayGainTags &tags = decoder->GainTags();
        ASSERT_TRUE(tags.track && tags.album);
        EXPECT_DOUBLE_EQ(tags.track->gainDb, c.track);
        EXPECT_DOUBLE_EQ(tags.track->peak, c.trackPeak);
        EXPECT_DOUBLE_EQ(tags.album->gainDb, c.album);
    }
    std::unique_ptr<IDecoder> plain;
    ASSERT_EQ(OpenDecoder(Files().Path("music.flac"), plain), kMediaOk);
    EXPECT_FALSE(plain->GainTags().Any());
}

// Bad files of each format: played as far as they go, or refused with a reason; never a crash (the sanitizer
// build runs this too).
TEST(FormatDecode, FilesCutShortOrMislabelledPlayWhatTheyHoldOrAreRefused)
{
    ASSERT_TRUE(Files().Made());
    for (const char *ext : {"wav", "flac", "ogg", "opus"}) {
        SCOPED_TRACE(ext);
        const SDecoded whole = DecodeFile(Files().Path(std::string("music.") + ext));
        std::unique_ptr<IDecoder> decoder;
        const int opened = OpenDecoder(Files().Path(std::string("cut.") + ext), decoder);
        if (opened != kMediaOk) {
            EXPECT_EQ(opened, kMediaErrNotMpegAudio); // a stream whose length is read at its end may be refused
            continue;
        }
        bool failed = false;
        const SDecoded cut = DecodeRest(*decoder, &failed);
        // About the first half plays, as it was in the whole file.
        EXPECT_GT(cut.Frames(), whole.Frames() / 4);
        EXPECT_LT(cut.Frames(), whole.Frames() * 2 / 3 + 4096);
        EXPECT_LE(MaxDiff(std::vector<std::int16_t>(cut.samples.begin(), cut.samples.begin() + cut.samples.size() / 2),
                          whole.samples),
                  0);
        // Past the end of the data there is nothing to seek to.
        if (decoder->LengthFrames() != IDecoder::kUnknownLength)
            EXPECT_FALSE(decoder->Seek(decoder->LengthFrames() + 1));
    }

    // The content decides, not the name.
    EXPECT_EQ(IdentifyDecoder(Files().Path("flac-holding-mp3.flac")), kMpegDecoder);
    EXPECT_GT(DecodeFile(Files().Path("flac-holding-mp3.flac")).Frames(), 0u);
    // An Ogg file with two streams plays its first.
    std::unique_ptr<IDecoder> both;
    ASSERT_EQ(OpenDecoder(Files().Path("vorbis-and-opus.ogg"), both), kMediaOk);
    EXPECT_STREQ(both->CodecName(), "Vorbis");
    EXPECT_GT(DecodeRest(*both).Frames(), 44100u);
}

TEST(PcmConvert, RoundsWideSamplesAndClipsFloats)
{
    EXPECT_EQ(IntToS16(0x7FFFFF, 24), 32767);
    EXPECT_EQ(IntToS16(-0x800000, 24), -32768);
    EXPECT_EQ(IntToS16(0x0180, 24), 2); // 1.5 rounds up
    EXPECT_EQ(IntToS16(-0x0181, 24), -2);
    EXPECT_EQ(IntToS16(-3, 8), -3 * 256);
    EXPECT_EQ(IntToS16(12345, 16), 12345);
    EXPECT_EQ(FloatToS16(1.5f), 32767);
    EXPECT_EQ(FloatToS16(-2.0f), -32768);
    EXPECT_EQ(FloatToS16(0.5f), 16384);
    EXPECT_EQ(FloatToS16(std::nanf("")), 0);
    EXPECT_EQ(FloatToS16(-HUGE_VALF), -32768);
    // A full-scale frame in every channel stays within full scale.
    const float loud[6] = {1, 1, 1, 1, 1, 1};
    float left = 0, right = 0;
    DownmixFrame(loud, WaveSpeakerOrder(6), 6, left, right);
    EXPECT_LE(left, 1.0f);
    EXPECT_NEAR(left, right, 1e-6);
}

} // namespace
