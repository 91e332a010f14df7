#include "trackinfo/Mp3File.h"
#include "TestFiles.h"
#include "platform/files/BufferedFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <vector>

namespace
{
// Frames of a constant-bitrate stream, padding on every other frame.
std::string Stream(HeaderBits h, int frames, std::size_t length, std::size_t paddedLength)
{
    std::string bytes;
    for (int i = 0; i < frames; ++i) {
        h.padding = i % 2;
        bytes += Frame(h, h.padding ? paddedLength : length);
    }
    return bytes;
}

struct LengthCase {
    const char *name;
    HeaderBits bits;
    std::size_t length, paddedLength; // bytes in the stream, as the MPEG audio standards give them
    int version, layer, bitrate, sampleRate;
};

void PrintTo(const LengthCase &c, std::ostream *os)
{
    *os << c.name;
}

class FrameLengthTest : public testing::TestWithParam<LengthCase>
{
};

// Each frame's length must be right to the byte: otherwise the next search
// starts among the decoy headers in the bodies and counts them.
TEST_P(FrameLengthTest, WalksEveryFrameAndNothingElse)
{
    const LengthCase &c = GetParam();
    ScratchDir dir;
    const int frames = 200;
    CMp3File file(dir.Write("stream.mp3", Stream(c.bits, frames, c.length, c.paddedLength)));
    EXPECT_EQ(file.m_frameCount, unsigned(frames));
    EXPECT_EQ(file.m_version, c.version);
    EXPECT_EQ(file.m_layer, c.layer);
    EXPECT_EQ(file.m_bitrate, c.bitrate);
    EXPECT_EQ(file.m_sampleRate, c.sampleRate);
    double seconds = frames / 2 * (c.length + c.paddedLength) * 8.0 / (c.bitrate * 1000.0);
    EXPECT_EQ(file.m_lengthSec, int(seconds));
}

INSTANTIATE_TEST_SUITE_P(Versions, FrameLengthTest,
                         testing::Values(LengthCase{"Mpeg1Layer3", {3, 1, 9, 0}, 417, 418, 3, 3, 128, 44100},
                                         // MPEG-2 and MPEG-2.5 Layer III frames hold 576 samples: half the MPEG-1 size.
                                         LengthCase{"Mpeg2Layer3", {2, 1, 8, 0}, 208, 209, 2, 3, 64, 22050},
                                         LengthCase{"Mpeg2Layer3At16k", {2, 1, 4, 2}, 144, 145, 2, 3, 32, 16000},
                                         LengthCase{"Mpeg25Layer3", {0, 1, 4, 0}, 208, 209, 1, 3, 32, 11025},
                                         LengthCase{"Mpeg1Layer2", {3, 2, 10, 1}, 576, 577, 3, 2, 192, 48000},
                                         LengthCase{"Mpeg2Layer2", {2, 2, 8, 0}, 417, 418, 2, 2, 64, 22050},
                                         LengthCase{"Mpeg1Layer1", {3, 3, 2, 0}, 68, 72, 3, 1, 64, 44100},
                                         LengthCase{"Mpeg2Layer1", {2, 3, 1, 0}, 68, 72, 2, 1, 32, 22050}),
                         [](const testing::TestParamInfo<LengthCase> &info) { return std::string(info.param.name); });

TEST(Mp3FileTest, OneMpeg1Layer3FrameAddsItsOwnDuration)
{
    ScratchDir dir;
    HeaderBits h{3, 1, 9, 0};
    std::string bytes;
    for (int i = 0; i < 130; ++i) {
        h.padding = i < 100 ? 0 : 1;
        bytes += Frame(h, h.padding ? 418 : 417);
    }
    CMp3File file(dir.Write("a.mp3", bytes));
    EXPECT_EQ(file.m_frameCount, 130u);
    // 100 x 417 x 8 / 128000 + 30 x 418 x 8 / 128000 = 3.3896 s
    EXPECT_EQ(file.m_lengthSec, 3);
}

TEST(Mp3FileTest, VariableBitrateGivesTheTruncatedMean)
{
    ScratchDir dir;
    std::string bytes =
        PlainFrame({3, 1, 9, 0}, 417) + PlainFrame({3, 1, 10, 0}, 522) + PlainFrame({3, 1, 14, 0}, 1044);
    CMp3File file(dir.Write("vbr.mp3", bytes));
    EXPECT_EQ(file.m_frameCount, 3u);
    EXPECT_EQ(file.m_bitrate, (128 + 160 + 320) / 3);
}

TEST(Mp3FileTest, FreeFormatFramesCountButAddNoBitrateOrTime)
{
    ScratchDir dir;
    HeaderBits free{3, 1, 0, 0};
    std::string bytes =
        PlainFrame(free, 500) + PlainFrame(free, 500) + PlainFrame({3, 1, 9, 0}, 417) + PlainFrame({3, 1, 9, 0}, 417);
    CMp3File file(dir.Write("free.mp3", bytes));
    EXPECT_EQ(file.m_frameCount, 4u);
    EXPECT_EQ(file.m_bitrate, 2 * 128 / 4);
    EXPECT_EQ(file.m_lengthSec, 0);
}

// A header with bitrate index 15 is no frame: not counted, no time added, and
// the search moves on by one byte, counting a miss.
TEST(Mp3FileTest, BadBitrateIndexIsNotAFrame)
{
    ScratchDir dir;
    HeaderBits good{3, 1, 9, 0};
    HeaderBits bad{3, 1, 15, 0};
    std::string bytes;
    for (int i = 0; i < 40; ++i)
        bytes += PlainFrame(good, 417) + (i % 10 == 0 ? Header(bad) + std::string(413, '\0') : std::string());
    CMp3File file(dir.Write("bad.mp3", bytes));
    EXPECT_EQ(file.m_frameCount, 40u);
    EXPECT_EQ(file.m_bitrate, 128);
    EXPECT_EQ(file.m_lengthSec, int(40 * 417 * 8.0 / 128000)); // 1
}

TEST(Mp3FileTest, BadHeaderFirstDoesNotFixVersionOrLayer)
{
    ScratchDir dir;
    std::string bytes = Header({3, 1, 15, 0}) + Frame({2, 1, 8, 0}, 208) + Frame({2, 1, 8, 0}, 208);
    CMp3File file(dir.Write("bad-first.mp3", bytes));
    EXPECT_EQ(file.m_version, 2);
    EXPECT_EQ(file.m_layer, 3);
    EXPECT_EQ(file.m_frameCount, 2u);
}

// One search looks at its start and the next 10000 byte positions; a bad
// header there is one more miss.
TEST(Mp3FileTest, SearchBound)
{
    struct Case {
        std::string before;
        unsigned frames;
    };
    std::string bad = Header({3, 1, 15, 0});
    const Case cases[] = {
        {std::string(10000, '\0'), 2},
        {std::string(10001, '\0'), 0},
        {bad + std::string(9996, '\0'), 2},
        {bad + std::string(9997, '\0'), 0},
        // Behind an ID3v2 tag the bound counts from the first byte after it.
        {Id3v2Header(30000) + std::string(30000, '\0') + std::string(10000, '\0'), 2},
        {Id3v2Header(30000) + std::string(30000, '\0') + std::string(10001, '\0'), 0},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        CMp3File file(dir.Write("bound.mp3", c.before + PlainFrame({3, 1, 9, 0}, 417) + PlainFrame({3, 1, 9, 0}, 417)));
        EXPECT_EQ(file.m_frameCount, c.frames) << "bytes before the audio: " << c.before.size();
    }
}

// A leading ID3v2 tag is skipped whole: cover art full of sync patterns
// neither fixes the version nor stops the walk.
TEST(Mp3FileTest, LeadingId3v2TagIsSkipped)
{
    std::string picture;
    for (int i = 0; i < 5000; ++i)
        picture += std::string("\xFF\xE0\x0C\x00", 4); // a sync whose rate index 3 ends the walk if read
    std::string audio = Stream({2, 1, 8, 0}, 20, 208, 209);
    // Footer flag: 10 more bytes follow the body; here they hold a header
    // whose rate index 3 would end the walk at once if it were read.
    std::string footer = Header({3, 1, 9, 3}) + std::string(6, '\0');
    std::string badSize = std::string("ID3\x03\x00\x00\x00\x00\x80\x00", 10); // size bytes must be below 0x80

    struct Case {
        const char *name;
        std::string bytes;
        unsigned frames;
        int version;
    };
    const Case cases[] = {
        {"picture", Id3v2Header(std::uint32_t(picture.size())) + picture + audio, 20, 2},
        {"footer", Id3v2Header(8, true, 4) + std::string(8, '\0') + footer + audio, 20, 2},
        {"not a tag", badSize + audio, 20, 2},
        {"malformed tag, picture walked", badSize + picture + audio, 0, 1},
        {"tag past the end", Id3v2Header(1 << 20) + audio, 0, 0},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        CMp3File file(dir.Write("id3v2.mp3", c.bytes));
        EXPECT_EQ(file.m_frameCount, c.frames) << c.name;
        EXPECT_EQ(file.m_version, c.version) << c.name;
    }
}

TEST(Mp3FileTest, FirstFrameFixesVersionLayerAndProtection)
{
    ScratchDir dir;
    HeaderBits first{3, 1, 9, 0};
    first.protection = 0;
    HeaderBits later{2, 2, 8, 1}; // MPEG-2 Layer II, rate index 1
    later.mode = 3;
    later.copyright = 1;
    later.original = 0;
    later.emphasis = 3;
    std::string bytes = PlainFrame(first, 417) + PlainFrame(later, 384);
    CMp3File file(dir.Write("mixed.mp3", bytes));
    EXPECT_EQ(file.m_frameCount, 2u);
    EXPECT_EQ(file.m_version, 3);
    EXPECT_EQ(file.m_layer, 3);
    EXPECT_EQ(file.m_protection, 0);
    // The later header is read with the first frame's tables: MPEG-1 rate index 1, Layer III index 8.
    EXPECT_EQ(file.m_sampleRate, 48000);
    EXPECT_EQ(file.m_bitrate, (128 + 112) / 2);
    // Mode and flags are the last counted frame's.
    EXPECT_EQ(file.m_channelMode, 3);
    EXPECT_EQ(file.m_copyright, 1);
    EXPECT_EQ(file.m_original, 0);
    EXPECT_EQ(file.m_emphasis, 3);
}

TEST(Mp3FileTest, FirstHeaderWithoutSampleRateEndsTheWalk)
{
    struct Case {
        const char *name;
        HeaderBits first;
        int version, layer;
    };
    const Case cases[] = {
        {"rate index 3", {3, 1, 9, 3}, 3, 3},
        {"reserved version", {1, 1, 9, 0}, 0, 3},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        CMp3File file(dir.Write("x.mp3", PlainFrame(c.first, 417) + Stream({3, 1, 9, 0}, 4, 417, 418) +
                                             Id3v1("Still read", "", "", "", "", 1, 17)));
        EXPECT_EQ(file.m_frameCount, 0u) << c.name;
        EXPECT_EQ(file.m_bitrate, 0) << c.name;
        EXPECT_EQ(file.m_lengthSec, 0) << c.name;
        EXPECT_EQ(file.m_version, c.version) << c.name;
        EXPECT_EQ(file.m_layer, c.layer) << c.name;
        EXPECT_EQ(file.GetTitle(), "Still read") << c.name;
    }
}

TEST(Mp3FileTest, LaterRateIndex3KeepsTheRateAndCounts)
{
    ScratchDir dir;
    CMp3File file(dir.Write("x.mp3", PlainFrame({3, 1, 9, 1}, 384) + PlainFrame({3, 1, 9, 3}, 417)));
    EXPECT_EQ(file.m_frameCount, 2u);
    EXPECT_EQ(file.m_sampleRate, 48000);
}

TEST(Mp3FileTest, FilesWithoutFrames)
{
    ScratchDir dir;
    for (const std::string &bytes : {std::string(), std::string("\xFF\xFB\x90", 3), std::string("plain text\n")}) {
        CMp3File file;
        EXPECT_TRUE(file.Read(dir.Write("none.mp3", bytes)));
        EXPECT_EQ(file.m_frameCount, 0u);
        EXPECT_EQ(file.m_sampleRate, 0);
        EXPECT_EQ(file.m_genre, 255);
    }
}

TEST(Mp3FileTest, UnreadablePathsFailAndLeaveResetFields)
{
    ScratchDir dir;
    std::string fifo = dir.Path("fifo.mp3");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string good =
        dir.Write("good.mp3", Stream({3, 1, 9, 0}, 4, 417, 418) + Id3v1("T", "A", "B", "2000", "C", 3, 9));
    // A FIFO without a writer must neither block nor count as a file.
    for (const std::string &path : {dir.Path("missing.mp3"), dir.Path(""), fifo, std::string("/dev/zero")}) {
        CMp3File file(good);
        ASSERT_EQ(file.m_frameCount, 4u);
        EXPECT_FALSE(file.Read(path)) << path;
        EXPECT_EQ(file.GetPath(), "");
        EXPECT_EQ(file.GetTitle(), "");
        EXPECT_EQ(file.m_frameCount, 0u);
        EXPECT_EQ(file.m_track, 0);
        EXPECT_EQ(file.m_genre, 255);
    }
}

TEST(Mp3FileTest, ReadSetsThePath)
{
    ScratchDir dir;
    std::string path = dir.Write("p.mp3", "x");
    CMp3File file;
    EXPECT_EQ(file.GetPath(), "");
    EXPECT_TRUE(file.Read(path));
    EXPECT_EQ(file.GetPath(), path);
}

// The walk runs on to the end: a sync pattern in the ID3v1 tag is a header.
TEST(Mp3FileTest, FalseHeaderInTheTagIsCounted)
{
    ScratchDir dir;
    std::string audio = Stream({2, 1, 4, 2}, 10, 144, 145); // MPEG-2 Layer III, 32 kbit/s, 16 kHz
    CMp3File file(dir.Write("t.mp3", audio + Id3v1(std::string("\xFF\xFB\x90\x64 sync", 9), "", "", "", "", 0, 1)));
    EXPECT_EQ(file.m_frameCount, 11u);
    EXPECT_EQ(file.m_sampleRate, 22050); // MPEG-2 table, rate index 0
    EXPECT_EQ(file.m_bitrate, (10 * 32 + 80) / 11);
}

TEST(Mp3FileTest, ReverseBytes)
{
    unsigned char four[] = {1, 2, 3, 4};
    CMp3File::ReverseBytes(four, 4);
    EXPECT_EQ(std::vector<unsigned char>(four, four + 4), (std::vector<unsigned char>{4, 3, 2, 1}));
    unsigned char three[] = {1, 2, 3};
    CMp3File::ReverseBytes(three, 3);
    EXPECT_EQ(std::vector<unsigned char>(three, three + 3), (std::vector<unsigned char>{3, 2, 1}));
    CMp3File::ReverseBytes(three, 0);
    EXPECT_EQ(three[0], 3);
}

TEST(Mp3FileTest, FindFrameSyncLeavesThePositionAfterTheHeader)
{
    ScratchDir dir;
    std::string bytes = std::string(7, '\x11') + Header({3, 1, 9, 0}) + std::string(20, '\0');
    CBufferedFile file;
    ASSERT_EQ(file.Open(dir.Write("s.mp3", bytes)), 0);
    std::uint32_t header = 1;
    ASSERT_TRUE(CMp3File::FindFrameSync(file, header, 0));
    EXPECT_EQ(header, 0xFFFB9044u);
    EXPECT_EQ(file.Position(), 11);
    EXPECT_FALSE(CMp3File::FindFrameSync(file, header, 2));
    EXPECT_EQ(header, 0u);
}

struct TagCase {
    const char *name;
    std::string tag;
    std::string title, artist, album, year, comment;
    int track, genre;
};

TEST(Id3v1Test, Fields)
{
    std::string thirty = "123456789012345678901234567890";
    std::string year0("\0\0\0\0", 4);
    std::string v10 = "TAG" + thirty + "Artist" + std::string(24, '\0') + std::string(30, '\0') + "1999" +
                      "A comment of thirty bytes ok!!" + char(17);
    const TagCase cases[] = {
        {"v1.1 with track", Id3v1("Title", "Artist", "Album", "2026", "Comment", 7, 52), "Title", "Artist", "Album",
         "2026", "Comment", 7, 52},
        {"30-byte title and blanks kept", Id3v1(thirty, "Padded  ", "", "", "", 0, 0), thirty, "Padded  ", "", "", "",
         0, 0},
        {"v1.0 full comment", v10, thirty, "Artist", "", "1999", "A comment of thirty bytes ok!!", 0, 17},
        {"28-byte comment", Id3v1("", "", "", "", std::string(28, 'c'), 255, 200), "", "", "", "", std::string(28, 'c'),
         255, 200},
        {"zero year", Id3v1("", "", "", year0, "", 0, 147), "", "", "", "", "", 0, 147},
        {"bytes as stored", Id3v1("Caf\xE9", "\x01\x7F", "", "", "", 0, 255), "Caf\xE9", "\x01\x7F", "", "", "", 0,
         255},
    };
    ScratchDir dir;
    for (const TagCase &c : cases) {
        CMp3File file(dir.Write("tag.mp3", Stream({3, 1, 9, 0}, 2, 417, 418) + c.tag));
        EXPECT_EQ(file.GetTitle(), c.title) << c.name;
        EXPECT_EQ(file.GetArtist(), c.artist) << c.name;
        EXPECT_EQ(file.GetAlbum(), c.album) << c.name;
        EXPECT_EQ(file.GetYear(), c.year) << c.name;
        EXPECT_EQ(file.GetComment(), c.comment) << c.name;
        EXPECT_EQ(file.m_track, c.track) << c.name;
        EXPECT_EQ(file.m_genre, c.genre) << c.name;
    }
}

TEST(Id3v1Test, NoTag)
{
    std::string tag = Id3v1("Title", "Artist", "Album", "2026", "Comment", 7, 52);
    std::string lower = tag;
    lower.replace(0, 3, "tag");
    const std::string cases[] = {tag.substr(1), lower, std::string(200, '\0')};
    ScratchDir dir;
    for (const std::string &bytes : cases) {
        CMp3File file(dir.Write("notag.mp3", bytes));
        EXPECT_EQ(file.GetTitle(), "");
        EXPECT_EQ(file.GetYear(), "");
        EXPECT_EQ(file.m_track, 0);
        EXPECT_EQ(file.m_genre, 255);
    }
}
} // namespace

// A walk told to stop (its reader stopped waiting) ends at the next thousand frames and guesses the count and
// the length from the part walked; the tag is still read.
TEST(Mp3FileTest, AStoppedWalkExtrapolatesFromThePartWalked)
{
    ScratchDir dir;
    std::string bytes;
    for (int i = 0; i < 10000; ++i)
        bytes += PlainFrame({3, 1, 9, 0}, 417); // 128 kbit/s, 26 ms each
    bytes += Id3v1("Title", "", "", "", "", 0, 1);
    const std::string path = dir.Write("long.mp3", bytes);
    const std::atomic<bool> stop{true};
    CMp3File file;
    ASSERT_TRUE(file.Read(path, &stop));
    EXPECT_NEAR(file.m_frameCount, 10000u, 10000 / 100);
    EXPECT_NEAR(file.m_lengthSec, 260, 3);
    EXPECT_EQ(file.m_bitrate, 128);
    EXPECT_EQ(file.GetTitle(), "Title");
    CMp3File whole(path);
    EXPECT_EQ(whole.m_frameCount, 10000u);
}
