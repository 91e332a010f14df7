/*
 * Checks the report text and tag fields that LoadTrackInfo puts into a CTrackInfo, using fixture
 * files and small files built in a scratch directory. Several tests load twice into one object or
 * preset a field, to show what a load overwrites and what it keeps. Reading with CMp3File and
 * passing the result to FillTrackInfo must give the same outcome as LoadTrackInfo. The last tests
 * cover the minute and second format and the genre table, whose index plus one is the genre item.
 */
#include "trackinfo/TrackInfo.h"
#include "TestFiles.h"
#include "trackinfo/GenreNames.h"
#include "trackinfo/Mp3File.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
TEST(TrackInfoTest, ReportOfATaggedFile)
{
    std::string path = Fixture("mpeg1-l3-cbr128.mp3");
    CTrackInfo info;
    LoadTrackInfo(path, info);
    // The whole report is compared, so wording, line order and CRLF ends all count. Type 3 is the
    // stored version bits (MPEG-1), whereas the layer is shown decoded. 41 frames of 1152 samples
    // at 44100 Hz last 1.07 s, hence 0:01.
    EXPECT_EQ(info.m_infoReport, "File: " + path +
                                     "\r\n\r\n\r\n"
                                     "--- MP3 Frame information ---\r\n"
                                     "# of frames: 41\r\n"
                                     "Length: 0:01 seconds\r\n"
                                     "MPEG Type: 3 Layer 3\r\n"
                                     "CRC: No\r\n"
                                     "Bitrate: 128 kbps\r\n"
                                     "Sample Rate: 44100\r\n"
                                     "Channel Mode: 1\r\n"
                                     "Emphasis: 0\r\n"
                                     "Copyrighted: No\r\n"
                                     "Original: Yes\r\n");
    EXPECT_EQ(info.m_infoTitle, "Test Tone");
    EXPECT_EQ(info.m_infoArtist, "Kestrofon Lab");
    EXPECT_EQ(info.m_infoAlbum, "Fixtures");
    EXPECT_EQ(info.m_infoYear, "2026");
    EXPECT_EQ(info.m_infoComment, "made by make-fixtures");
    EXPECT_EQ(info.m_infoTrack, "7");
    EXPECT_EQ(info.m_infoBitrate, 128);
    EXPECT_EQ(info.m_infoGenreItem, 53); // genre 52, "Electronic"
}

TEST(TrackInfoTest, ReportFlagsAndLength)
{
    ScratchDir dir;
    HeaderBits h{3, 1, 9, 0};
    // The protection bit is inverted: 0 means a CRC is present, so the report must say Yes.
    h.protection = 0;
    h.copyright = 1;
    h.original = 0;
    h.mode = 2;
    h.emphasis = 1;
    std::string bytes;
    for (int i = 0; i < 2400; ++i) // 2400 x 417 x 8 / 128000 = 62.5 s
        bytes += PlainFrame(h, 417);
    CTrackInfo info;
    LoadTrackInfo(dir.Write("f.mp3", bytes), info);
    std::string report = info.m_infoReport;
    // The line breaks around each text make it match a whole report line. The 62.5 s are cut to
    // 62, giving 1:02, not rounded up to 1:03.
    for (const char *line : {"\r\nLength: 1:02 seconds\r\n", "\r\nCRC: Yes\r\n", "\r\nChannel Mode: 2\r\n",
                             "\r\nEmphasis: 1\r\n", "\r\nCopyrighted: Yes\r\n", "\r\nOriginal: No\r\n"})
        EXPECT_NE(report.find(line), std::string::npos) << line;
    EXPECT_EQ(info.m_infoTrack, "0");
    EXPECT_EQ(info.m_infoGenreItem, 0);
}

TEST(TrackInfoTest, GenreItem)
{
    struct Case {
        std::string tag;
        int item;
    };
    // The item is the genre byte plus one, so 147, the last table index, gives 148. Bytes 148 and
    // 255 lie past the table and give 0, as does a file without a tag.
    const Case cases[] = {
        {Id3v1("", "", "", "", "", 0, 0), 1},     {Id3v1("", "", "", "", "", 0, 17), 18},
        {Id3v1("", "", "", "", "", 0, 147), 148}, {Id3v1("", "", "", "", "", 0, 148), 0},
        {Id3v1("", "", "", "", "", 0, 255), 0},   {"no tag at all", 0},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        CTrackInfo info;
        // A preset no case expects, so a result of 0 proves that the load wrote it.
        info.m_infoGenreItem = 99;
        LoadTrackInfo(dir.Write("g.mp3", c.tag), info);
        EXPECT_EQ(info.m_infoGenreItem, c.item) << int(static_cast<unsigned char>(c.tag.back()));
    }
}

TEST(TrackInfoTest, Id3v10TagGivesTrackZero)
{
    CTrackInfo info;
    LoadTrackInfo(Fixture("id3v1-0.mp3"), info);
    EXPECT_EQ(info.m_infoTrack, "0");
    // This text fills all 30 bytes, so its last two characters must stay in the comment and not be
    // taken for a track number.
    EXPECT_EQ(info.m_infoComment, "A comment of thirty bytes ok!!");
    LoadTrackInfo(Fixture("id3v1-1.mp3"), info);
    EXPECT_EQ(info.m_infoTrack, "12");
}

// A file that cannot be opened clears the texts but keeps the previous
// track's bitrate and genre item, which playback and the dialog still use.
TEST(TrackInfoTest, UnreadableFileKeepsBitrateAndGenreItem)
{
    CTrackInfo info;
    LoadTrackInfo(Fixture("mpeg1-l3-cbr128.mp3"), info);
    ASSERT_EQ(info.m_infoBitrate, 128);
    std::string missing = Fixture("no-such-file.mp3");
    LoadTrackInfo(missing, info);
    EXPECT_EQ(info.m_infoReport, "Error reading MP3 information from file '" + missing + "'.\r\n");
    EXPECT_EQ(info.m_infoTitle, "");
    EXPECT_EQ(info.m_infoArtist, "");
    EXPECT_EQ(info.m_infoAlbum, "");
    EXPECT_EQ(info.m_infoYear, "");
    EXPECT_EQ(info.m_infoComment, "");
    EXPECT_EQ(info.m_infoTrack, "0");
    EXPECT_EQ(info.m_infoBitrate, 128);
    EXPECT_EQ(info.m_infoGenreItem, 53);
}

TEST(TrackInfoTest, FillTrackInfoMatchesLoadTrackInfo)
{
    // One readable file and one missing, so a failed Read is compared as well.
    for (const char *name : {"id3v1-1.mp3", "no-such-file.mp3"}) {
        std::string path = Fixture(name);
        CTrackInfo loaded, filled;
        LoadTrackInfo(path, loaded);
        CMp3File file;
        FillTrackInfo(file, file.Read(path), path, filled);
        EXPECT_EQ(filled.m_infoReport, loaded.m_infoReport);
        EXPECT_EQ(filled.m_infoTitle, loaded.m_infoTitle);
        EXPECT_EQ(filled.m_infoGenreItem, loaded.m_infoGenreItem);
    }
}

TEST(TrackInfoTest, FormatMinSec)
{
    // Minutes never roll over into hours: 36061 s is 601 x 60 + 1, so "601:01". Only the seconds
    // are padded to two digits.
    const std::pair<int, const char *> cases[] = {{0, "0:00"},    {59, "0:59"},    {60, "1:00"},    {205, "3:25"},
                                                  {600, "10:00"}, {3599, "59:59"}, {3600, "60:00"}, {36061, "601:01"}};
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(FormatMinSec(seconds), text) << seconds;
}

TEST(GenreNamesTest, Table)
{
    ASSERT_EQ(kGenreCount, 148);
    // Names are compared letter by letter, so a changed spelling or a shifted index fails here.
    const std::pair<int, const char *> known[] = {
        {0, "Blues"},          {17, "Rock"},     {52, "Electronic"}, {67, "Psychadelic"}, {85, "Bebob"},
        {118, "Rhytmic Soul"}, {132, "BritPop"}, {133, "Negerpunk"}, {134, "Polsk Punk"}, {147, "SynthPop"},
    };
    for (const auto &[index, name] : known)
        EXPECT_STREQ(kGenreNames[index], name) << index;
    // The set drops duplicates, so its final size equals the table's only if all names differ.
    std::set<std::string> names;
    for (int i = 0; i < kGenreCount; ++i) {
        // Must come before the lines below, as building a std::string from a null pointer is
        // undefined.
        ASSERT_NE(kGenreNames[i], nullptr);
        EXPECT_NE(std::string(kGenreNames[i]), "");
        names.insert(kGenreNames[i]);
    }
    EXPECT_EQ(names.size(), size_t(kGenreCount));
}
} // namespace
