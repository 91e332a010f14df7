// ReplayGain: the gain stage's arithmetic (gain, peak, limiter), the tag parsers over crafted tags, the files
// made by the fixture script as the tag tools and lame wrote them, and the gain on what the service decodes.
#include "MediaTestSupport.h"
#include "support/MadeFixtures.h"

#include "platform/media/CaptureOutput.h"
#include "platform/media/MediaService.h"
#include "platform/media/ReplayGain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

using namespace std::string_literals;

namespace
{

// Turns a linear amplitude scale into decibels, so the tables below can state what they expect in
// dB: 2.0 gives 6.02. The scale must be above zero.
double Db(double scale)
{
    return 20.0 * std::log10(scale);
}

// A std::nullopt leaves that gain absent, which is not the same as a gain of 0 dB.
SReplayGainTags Tags(std::optional<SReplayGainValue> track, std::optional<SReplayGainValue> album)
{
    SReplayGainTags tags;
    tags.track = track;
    tags.album = album;
    return tags;
}

// ---- ID3v2 tags made byte by byte ----

std::string SyncSafe(std::size_t n)
{
    // Seven bits go to a byte, with the top bit clear: 1000 is 7 x 128 + 104, so it becomes 0, 0,
    // 7, 104. A size of 2^28 or more would lose its high bits.
    return {char(n >> 21 & 0x7f), char(n >> 14 & 0x7f), char(n >> 7 & 0x7f), char(n & 0x7f)};
}
// All eight bits of each byte count here, so 1000 becomes 0, 0, 3, 0xE8. From 128 up the two size
// codings differ, and a parser that mixes them up loses its place.
std::string Be32(std::size_t n)
{
    return {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
}
// Builds a ten-byte frame header and the body. The size leaves the header out and is sync-safe in
// version 4 alone. A zero byte and format fill the two flag bytes. Version 2 frames have a shorter
// header, so their case is put together by hand.
std::string Frame(int version, const std::string &id, const std::string &body, char format = 0)
{
    return id + (version == 4 ? SyncSafe(body.size()) : Be32(body.size())) + std::string(1, '\0') + format + body;
}
// The tag's size is sync-safe in every version, unlike a frame's, and does not count these ten
// header bytes. The zero after the version is the revision.
std::string Tag(int version, const std::string &frames, char flags = 0)
{
    return std::string("ID3") + char(version) + '\0' + flags + SyncSafe(frames.size()) + frames;
}
// The leading 3 is the encoding byte for UTF-8. A zero ends the description, while the value runs
// to the end of the frame with no terminator.
std::string Txxx(const std::string &description, const std::string &value)
{
    return std::string(1, '\3') + description + '\0' + value;
}
// UTF-16 with a byte order mark, little-endian, as some taggers write.
std::string Utf16(const std::string &ascii)
{
    // Description and value each go through here, so each carries its own byte order mark.
    std::string out("\xff\xfe", 2);
    for (char c : ascii)
        out += std::string{c, '\0'};
    return out;
}
// The body is the identification, its closing zero, channel 1 (master volume), the gain and the
// peak. A negative peak16 means no peak.
std::string Rva2(const std::string &identification, double db, int peak16)
{
    // The gain is a signed 16-bit number of 1/512 dB, high byte first: -3.0 dB is -1536, stored as
    // 0xFA 0x00.
    const int adjustment = static_cast<int>(std::lround(db * 512));
    std::string body = identification + '\0' + '\1' + char(adjustment >> 8) + char(adjustment & 0xff);
    // The first byte is the width of the peak in bits: zero with nothing after it, or 16 and two
    // bytes. A peak16 of 16384 is expected back as 0.5, so 32768 stands for full scale.
    body += peak16 < 0 ? std::string(1, '\0') : std::string{'\x10', char(peak16 >> 8), char(peak16 & 0xff)};
    return body;
}
// The length comes from the string and not from a terminator, so the zeros inside a tag reach the
// parser.
SReplayGainTags Parse(const std::string &bytes)
{
    return ParseId3v2ReplayGain(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
}

// Constructed at the first call and then shared by the tests that follow; each of them asserts
// Made() before it uses a path.
const CMadeFixtures &Files()
{
    static const CMadeFixtures files(FixturePath("make-gain-files.sh"), "kestrofon-gain");
    return files;
}

} // namespace

TEST(ReplayGainStage, GainPeakAndLimiterByModeAndPreamp)
{
    using M = EReplayGainMode;
    // Each value is a gain in dB and a peak as a fraction of full scale. A peak of 0.0 stands for
    // none known, which is what makes plus6 need the limiter.
    const SReplayGainValue minus6{-6.0, 0.0}, minus10{-10.0, 0.0}, plus10peak{10.0, 0.5}, plus6{6.0, 0.0};
    // A known peak caps the scale at 1 / peak: +10 dB is a scale of 3.16, but a peak of 0.5 allows
    // 2.0, or 6.02 dB. At +3 dB the scale of 1.41 stays under that cap and is kept. In the last
    // case a preamp of 100 gives 5 dB from a -10 dB tag, so it was held to 15.
    const struct {
        const char *name;
        SReplayGainTags tags;
        SReplayGainSetting setting;
        double db;
        bool limit;
    } cases[] = {
        {"off ignores every tag", Tags(minus6, minus10), {M::Off, 6.0}, 0.0, false},
        {"track", Tags(minus6, minus10), {M::Track, 0.0}, -6.0, false},
        {"album", Tags(minus6, minus10), {M::Album, 0.0}, -10.0, false},
        {"album falls back to track", Tags(minus6, std::nullopt), {M::Album, 0.0}, -6.0, false},
        {"track mode does not take the album gain", Tags(std::nullopt, minus10), {M::Track, 0.0}, 0.0, false},
        {"preamp adds", Tags(minus6, std::nullopt), {M::Track, 3.5}, -2.5, false},
        {"untagged plays as it is, preamp or not", Tags(std::nullopt, std::nullopt), {M::Track, 6.0}, 0.0, false},
        {"peak caps the scale at full scale", Tags(plus10peak, std::nullopt), {M::Track, 0.0}, Db(2.0), false},
        {"peak caps the preamp too", Tags(SReplayGainValue{0.0, 0.5}, std::nullopt), {M::Album, 12.0}, Db(2.0), false},
        {"peak below the cap changes nothing",
         Tags(SReplayGainValue{3.0, 0.5}, std::nullopt),
         {M::Track, 0.0},
         3.0,
         false},
        {"a raise without a peak is limited", Tags(plus6, std::nullopt), {M::Track, 0.0}, 6.0, true},
        {"a cut needs no limiter", Tags(minus6, std::nullopt), {M::Track, 3.0}, -3.0, false},
        {"preamp beyond its range is held to it", Tags(minus10, std::nullopt), {M::Track, 100.0}, 5.0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SGainStage stage = ChooseGainStage(c.tags, c.setting);
        // The stage holds a linear scale, so it is compared in dB, with a tolerance for the
        // rounding on the way there and back.
        EXPECT_NEAR(Db(stage.scale), c.db, 1e-4);
        EXPECT_EQ(stage.limit, c.limit);
    }
}

TEST(ReplayGainStage, LimiterLeavesSamplesBelowMinusOneDbfsAndNeverReachesFullScale)
{
    // Compared exactly: below the knee the limiter must return the very same float, not one close
    // to it.
    for (float x : {0.0f, 0.25f, -0.5f, 0.89f, -0.891f})
        EXPECT_EQ(LimitSample(x), x) << x;
    // Starting from the knee makes the first input, 0.9, come out above it, so the curve cannot
    // dip where the bending begins.
    float last = kLimiterKnee;
    for (float x : {0.9f, 1.0f, 1.5f, 2.0f, 4.0f, 100.0f}) {
        const float y = LimitSample(x);
        EXPECT_GT(y, last) << x; // rising: louder stays louder
        EXPECT_LT(y, 1.0f) << x;
        // The curve must be symmetric, or loud passages would gain an offset.
        EXPECT_EQ(LimitSample(-x), -y) << x;
        last = y;
    }
    // No step at the knee.
    EXPECT_NEAR(LimitSample(kLimiterKnee + 1e-4f), kLimiterKnee + 1e-4f, 1e-5f);
}

TEST(ReplayGainStage, AppliedToSixteenBitSamples)
{
    // The halved samples fall on .5: -501.5 gives -502, 1.5 gives 2 and 16383.5 gives 16384.
    // Rounding away from zero and rounding to even agree on these. Doubling 20000 gives 40000,
    // which is clipped to 32767.
    const struct {
        const char *name;
        SGainStage stage;
        std::vector<std::int16_t> in, out;
    } cases[] = {
        {"none leaves them", {}, {32767, -32768, 5}, {32767, -32768, 5}},
        {"halved and rounded", {0.5f, false}, {1000, -1003, 3, 32767}, {500, -502, 2, 16384}},
        {"doubled, clipped without the limiter", {2.0f, false}, {20000, -20000, 100}, {32767, -32768, 200}},
        // 20000 x 2 is 1.22 of full scale, 14000 x 2 is 0.85: the limiter bends the first only.
        {"doubled through the limiter", {2.0f, true}, {14000, -14000}, {28000, -28000}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // ApplyGainStage works in place, so it gets a copy of the case's input.
        std::vector<std::int16_t> samples = c.in;
        ApplyGainStage(c.stage, samples.data(), samples.size());
        EXPECT_EQ(samples, c.out);
    }
    // Doubled, these are about 1.22 and 2.0 of full scale, all above the knee. They must stay
    // below 32767 and still differ from each other.
    std::vector<std::int16_t> loud{20000, -20000, 32767};
    ApplyGainStage({2.0f, true}, loud.data(), loud.size());
    for (std::int16_t s : loud) {
        EXPECT_GT(std::abs(s), static_cast<int>(kLimiterKnee * 32768)); // bent, not flattened
        EXPECT_LT(std::abs(s), 32767);
    }
    EXPECT_LT(loud[0], loud[2]);
}

TEST(ReplayGainTags, Id3v2FramesByVersionAndEncoding)
{
    const auto txxx = [](int v, const char *d, const char *t) { return Frame(v, "TXXX", Txxx(d, t)); };
    // Unsynchronisation after the frames were made: a zero put after the 0xFF.
    std::string unsynced = Tag(3, Frame(3, "TXXX", Txxx("replaygain_track_gain", "-6.5 dB\xff\xe0")), '\x80');
    // The tag's one 0xFF is in the value, so find() lands there. The frame's own size stays as it
    // was before the zero went in.
    unsynced.insert(unsynced.find('\xff') + 1, 1, '\0');
    // Byte 9 is the lowest of the four sync-safe size bytes. The frame takes 42 bytes, so this
    // makes it 43 with no carry; a size whose low seven bits were all set would need one.
    unsynced[9] = static_cast<char>(unsynced[9] + 1);
    const struct {
        const char *name;
        std::string tag;
        // std::nullopt for a gain means the tag must yield none. A case that expects a gain must
        // also give its peak, since the loop reads both; 0.0 is the peak expected when the tag has
        // none.
        std::optional<double> track, trackPeak, album, albumPeak;
    } cases[] = {
        {"2.4 TXXX gains and peaks",
         Tag(4, txxx(4, "replaygain_track_gain", "-6.50 dB") + txxx(4, "replaygain_track_peak", "0.988235") +
                    txxx(4, "replaygain_album_gain", "+2.25 dB")),
         -6.5, 0.988235, 2.25, 0.0},
        {"2.3 TXXX in UTF-16, names in capitals",
         Tag(3, Frame(3, "TXXX", "\1" + Utf16("REPLAYGAIN_ALBUM_GAIN") + "\0\0"s + Utf16("-3.10 dB"))), std::nullopt,
         std::nullopt, -3.1, 0.0},
        {"2.4 RVA2 track and album with peaks",
         Tag(4, Frame(4, "RVA2", Rva2("track", -3.0, 16384)) + Frame(4, "RVA2", Rva2("album", -8.0, -1))), -3.0, 0.5,
         -8.0, 0.0},
        {"TXXX wins over RVA2",
         Tag(4, Frame(4, "RVA2", Rva2("track", -3.0, -1)) + txxx(4, "replaygain_track_gain", "-7 dB")), -7.0, 0.0,
         std::nullopt, std::nullopt},
        {"2.2 TXX", Tag(2, "TXX" + std::string("\0\0\x1b", 3) + Txxx("replaygain_track_gain", "1.5 dB")), 1.5, 0.0,
         std::nullopt, std::nullopt},
        {"2.3 unsynchronised tag", unsynced, -6.5, 0.0, std::nullopt, std::nullopt},
        {"gains beyond reason and no numbers are none",
         Tag(4, txxx(4, "replaygain_track_gain", "1e300 dB") + txxx(4, "replaygain_album_gain", "loud")), std::nullopt,
         std::nullopt, std::nullopt, std::nullopt},
        {"a frame longer than the tag ends the walk",
         Tag(4, txxx(4, "replaygain_track_gain", "-2 dB") + "TXXX" + SyncSafe(1000) + "\0\0"s), -2.0, 0.0, std::nullopt,
         std::nullopt},
        {"other descriptions", Tag(4, txxx(4, "replaygain_reference_loudness", "89.0 dB")), std::nullopt, std::nullopt,
         std::nullopt, std::nullopt},
        {"not a tag", "ID4\4\0\0\0\0\0\0", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SReplayGainTags tags = Parse(c.tag);
        // Asserted, not just expected, because the optionals are dereferenced below.
        ASSERT_EQ(tags.track.has_value(), c.track.has_value());
        ASSERT_EQ(tags.album.has_value(), c.album.has_value());
        if (c.track) {
            EXPECT_NEAR(tags.track->gainDb, *c.track, 1e-3);
            EXPECT_NEAR(tags.track->peak, *c.trackPeak, 1e-3);
        }
        if (c.album) {
            EXPECT_NEAR(tags.album->gainDb, *c.album, 1e-3);
            EXPECT_NEAR(tags.album->peak, *c.albumPeak, 1e-3);
        }
        // Every cut of the tag parses without harm.
        for (std::size_t n = 0; n < c.tag.size(); ++n)
            ParseId3v2ReplayGain(reinterpret_cast<const unsigned char *>(c.tag.data()), n);
    }
}

// The files as mid3v2, mutagen and lame wrote them: the tags, and lame's own analysis in its header.
TEST(ReplayGainTags, FilesOfTheTagToolsAndLame)
{
    ASSERT_TRUE(Files().Made()) << "make-gain-files.sh failed (needs sox, lame and mid3v2)";
    const SReplayGainTags none = ReadReplayGainTags(Files().Path("none.mp3"));
    EXPECT_FALSE(none.Any()); // lame --noreplaygain leaves its header's fields unset
    const SReplayGainTags txxx = ReadReplayGainTags(Files().Path("txxx.mp3"));
    ASSERT_TRUE(txxx.track && txxx.album);
    EXPECT_DOUBLE_EQ(txxx.track->gainDb, -6.0);
    EXPECT_DOUBLE_EQ(txxx.album->gainDb, -10.0);
    const SReplayGainTags rva2 = ReadReplayGainTags(Files().Path("rva2.mp3"));
    ASSERT_TRUE(rva2.track && rva2.album);
    EXPECT_DOUBLE_EQ(rva2.track->gainDb, -3.0);
    EXPECT_DOUBLE_EQ(rva2.album->gainDb, -8.0);
    const SReplayGainTags peak = ReadReplayGainTags(Files().Path("peak.mp3"));
    ASSERT_TRUE(peak.track);
    EXPECT_DOUBLE_EQ(peak.track->peak, 0.5);

    // Stays 0 if the file cannot be read, so the comparison below then fails unless the header's
    // gain is itself near 0.
    double reported = 0;
    std::ifstream(Files().Path("lame.gain")) >> reported;
    const SReplayGainTags lame = ReadReplayGainTags(Files().Path("lame.mp3"));
    ASSERT_TRUE(lame.track);
    // The header keeps gain in tenths of a decibel, so half a step is allowed.
    EXPECT_NEAR(lame.track->gainDb, reported, 0.05);
    EXPECT_NEAR(lame.track->peak, 0.25, 0.02); // the tone is at a quarter of full scale
    // A file that cannot be opened counts as untagged and is not an error.
    EXPECT_FALSE(ReadReplayGainTags(Files().Path("no-such.mp3")).Any());
}

// What the service decodes is scaled, a continuation by its own gain, and a change reaches the open track.
TEST(ReplayGainService, DecodedSamplesCarryEachFilesGain)
{
    ASSERT_TRUE(Files().Made());
    // The untagged file is the reference for both tagged ones, which works because they are
    // expected to hold the same audio.
    const SDecoded plain = DecodeReference(Files().Path("none.mp3"));
    ASSERT_GT(plain.Frames(), 44100u);
    auto output = std::make_unique<CCaptureOutput>(CCaptureOutput::SOptions{true, 300, true});
    // Taken before the output is moved into the service, which owns it from then on; the reference
    // is good for as long as the service lives.
    CCaptureOutput &capture = *output;
    CMediaService service(std::move(output));
    service.SetReplayGain({EReplayGainMode::Album, 0.0});
    CNoticeRecorder notices(true);
    ASSERT_EQ(Send(service, OpenCommand(Files().Path("txxx.mp3"))), 0);
    ASSERT_EQ(Send(service, "play mpeg from 0 notify", &notices), 0);
    ASSERT_FALSE(notices.WaitFor(1, std::chrono::seconds(10)).empty()); // decoded
    // A recorder of its own keeps the first file's notices out of the count of three below.
    CNoticeRecorder next(true);
    ASSERT_EQ(service.Continue(Files().Path("txxx-track.mp3"), &next), 0);
    ASSERT_EQ(next.WaitFor(3, std::chrono::seconds(10)).size(), 3u); // continued, decoded, ended
    const std::vector<std::int16_t> played = capture.Heard();
    // The second pass below reads up to twice the reference's length, so this guards the indexing.
    ASSERT_GE(played.size(), 2 * plain.samples.size());
    // The album's -10 dB, then the second file's track gain, -4 dB, its fallback.
    for (const auto &[from, db] : {std::pair<std::size_t, double>{0, -10.0}, {plain.samples.size(), -4.0}}) {
        // -10 dB is a scale of 0.316 and -4 dB is 0.631. Both are cuts, so neither clipping nor
        // the limiter disturbs the comparison.
        const double scale = std::pow(10.0, db / 20.0);
        int worst = 0;
        for (std::size_t i = 0; i < plain.samples.size(); ++i)
            worst =
                std::max(worst, static_cast<int>(std::lround(std::abs(played[from + i] - plain.samples[i] * scale))));
        // A rounded sample can be half a unit off, and lround makes 1 of that.
        EXPECT_LE(worst, 1) << db;
    }
    Send(service, "close mpeg");
}

// Chosen while a track plays, the gain reaches it once the output has played what it held.
TEST(ReplayGainService, ASettingChosenWhilePlayingReachesTheTrack)
{
    ASSERT_TRUE(Files().Made());
    const SDecoded plain = DecodeReference(Files().Path("txxx.mp3"));
    auto output = std::make_unique<CCaptureOutput>(CCaptureOutput::SOptions{true, 300, true});
    CCaptureOutput &capture = *output;
    CMediaService service(std::move(output));
    // Progress notices are left out here, so the single notice awaited below is the one for the
    // end of play.
    CNoticeRecorder notices;
    ASSERT_EQ(Send(service, OpenCommand(Files().Path("txxx.mp3"))), 0);
    ASSERT_EQ(Send(service, "play mpeg from 0 notify", &notices), 0);
    // Lets the start of the track go out before the setting changes; the check on sample 100
    // depends on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    service.SetReplayGain({EReplayGainMode::Track, 0.0});
    ASSERT_EQ(notices.WaitFor(1, std::chrono::seconds(10)), std::vector<int>{kMediaNotifySuccessful});
    const std::vector<std::int16_t> played = capture.Heard();
    // Changing the gain must neither drop nor repeat samples, or the comparison by index below
    // would be out of step.
    ASSERT_EQ(played.size(), plain.samples.size());
    // The start as it was, the last half second at the track gain, -6 dB.
    EXPECT_EQ(played[100], plain.samples[100]);
    int worst = 0;
    // Samples are interleaved, so as many samples as the rate are half a second of stereo. By then
    // what the output held at the old gain must have been played. The factor 0.501187 is
    // 10^(-6/20).
    for (std::size_t i = played.size() - plain.rate; i < played.size(); ++i)
        worst = std::max(worst, static_cast<int>(std::lround(std::abs(played[i] - plain.samples[i] * 0.501187))));
    EXPECT_LE(worst, 1);
    Send(service, "close mpeg");
}
