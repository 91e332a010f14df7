// The track description: each tag table fixture read field by field, how the
// two tags combine, how ID3v1 bytes are decoded, and reading from many
// threads at once. This program does not link TagLib; the reader module is
// loaded as in the player.
#include "TestFiles.h"

#include "text/TagText.h"
#include "trackinfo/TrackDescription.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
struct SExpected {
    const char *file;
    const char *title;
    const char *artist;
    const char *album;
    const char *genre;
    int track;
    int year;
    bool id3v1;
    bool id3v2;
    const char *entry;
};

const SExpected kTable[] = {
    {"v1-only.mp3", "Only In Version One", "Old Tagger", "First Album", "Rock", 3, 1999, true, false,
     "Old Tagger - Only In Version One"},
    {"v2-only.mp3", "Only In Version Two", "New Tagger", "Second Album", "Jazz", 4, 2021, false, true,
     "New Tagger - Only In Version Two"},
    {"both.mp3", "An Extraordinarily Long Track Title That Goes On", "Some Artist", "Both Tags", "Pop", 12, 2005, true,
     true, "Some Artist - An Extraordinarily Long Track Title That Goes On"},
    {"untagged.mp3", "", "", "", "", 0, 0, false, false, "untagged"},
    {"cyrillic.mp3", "Звёздная ночь", "Кино", "Группа крови", "", 5, 1988, false, true, "Кино - Звёздная ночь"},
    {"picture.mp3", "With A Cover", "Painter", "Pictures", "", 0, 0, false, true, "Painter - With A Cover"},
};

std::string TagFixture(const std::string &name)
{
    return Fixture("tags/" + name);
}

// An ID3v2.3 tag of text frames, their texts in ISO 8859-1.
std::string Id3v2Tag(const std::vector<std::pair<std::string, std::string>> &frames)
{
    std::string body;
    for (const auto &[id, text] : frames) {
        const std::string data = std::string(1, '\0') + text;
        body += id;
        for (int shift = 24; shift >= 0; shift -= 8)
            body += static_cast<char>((data.size() >> shift) & 0xFF);
        body += std::string(2, '\0') + data;
    }
    return Id3v2Header(static_cast<std::uint32_t>(body.size())) + body;
}
} // namespace

TEST(TrackDescription, ReadsEachFixtureOfTheTagTable)
{
    for (const SExpected &e : kTable) {
        SCOPED_TRACE(e.file);
        const std::string path = TagFixture(e.file);
        const STrackDescription d = DescribeTrack(path);
        EXPECT_TRUE(d.readable);
        EXPECT_EQ(d.title, e.title);
        EXPECT_EQ(d.artist, e.artist);
        EXPECT_EQ(d.album, e.album);
        EXPECT_EQ(d.genre, e.genre);
        EXPECT_EQ(d.trackNumber, e.track);
        EXPECT_EQ(d.year, e.year);
        EXPECT_EQ(d.hasId3v1, e.id3v1);
        EXPECT_EQ(d.hasId3v2, e.id3v2);
        EXPECT_NEAR(d.lengthMs, 2064, 30); // two seconds of audio in each, in whole frames
        EXPECT_TRUE(d.picture.empty()) << "the picture is read only when asked for";
        EXPECT_EQ(EntryText(d, path), e.entry);
    }
}

// Each other format by its own tag, chosen by content: the texts, the audio's properties, the gains its tags
// state (an Opus file's R128 gains made ReplayGain's: 5 dB louder) and its front cover.
TEST(TrackDescription, ReadsEachOtherFormatByItsOwnTag)
{
    struct SFormat {
        const char *file;
        const char *format, *tagKind, *codec;
        const char *title, *artist, *album, *genre;
        int track, year, rate, bits, channels, lengthMs;
        std::optional<double> trackGain, albumGain;
        double trackPeak;
        bool picture;
    };
    const SFormat table[] = {
        {"flac.flac", "FLAC", "Vorbis comment", "FLAC", "Lossless Title", "Flac Artist", "Ripped Album",
         "Chamber Music", 7, 2003, 8000, 16, 1, 2000, -3.2, -4.5, 0.3548, true},
        {"vorbis.ogg", "Ogg Vorbis", "Vorbis comment", "Vorbis", "Vorbis Title", "Ogg Artist", "Downloaded Album",
         "Ambient", 2, 2011, 8000, 0, 1, 2000, 1.5, std::nullopt, 0.0, true},
        {"opus.opus", "Ogg Opus", "Vorbis comment", "Opus", "Opus Title", "Opus Artist", "Streamed Album", "Electronic",
         9, 2019, 48000, 0, 1, 2000, 0.0, 6.0, 0.0, true},
        {"id3.wav", "WAV", "ID3v2", "PCM", "Wave Title", "Wave Artist", "Studio Album", "Field Recording", 1, 1987,
         8000, 16, 1, 2000, -2.0, std::nullopt, 0.0, true},
        {"info.wav", "WAV", "RIFF INFO", "PCM", "Info Title", "Info Artist", "Info Album", "", 0, 0, 8000, 16, 1, 2000,
         std::nullopt, std::nullopt, 0.0, false},
        {"id3.aiff", "AIFF", "ID3v2", "PCM", "Aiff Title", "Aiff Artist", "Studio Album", "Field Recording", 1, 1987,
         8000, 16, 1, 2000, -2.0, std::nullopt, 0.0, true},
        // An MP4 file's sample entry says 2 channels whatever the audio (the AAC configuration has the count),
        // and its length counts the encoder's priming samples: TagLib reports the container as it stands.
        {"aac.m4a", "MP4", "MP4", "AAC", "AAC Title", "Store Artist", "Purchased Album", "Soul", 11, 2015, 8000, 0, 2,
         2128, -5.1, -6.0, 0.501, true},
    };
    for (const SFormat &e : table) {
        SCOPED_TRACE(e.file);
        const std::string path = TagFixture(e.file);
        const STrackDescription d = DescribeTrack(path, true);
        EXPECT_TRUE(d.readable);
        EXPECT_EQ(d.format, e.format);
        EXPECT_EQ(d.tagKind, e.tagKind);
        EXPECT_EQ(d.properties.codec, e.codec);
        EXPECT_EQ(d.title, e.title);
        EXPECT_EQ(d.artist, e.artist);
        EXPECT_EQ(d.album, e.album);
        EXPECT_EQ(d.genre, e.genre);
        EXPECT_EQ(d.trackNumber, e.track);
        EXPECT_EQ(d.year, e.year);
        EXPECT_FALSE(d.hasId3v1) << "the last bytes of another format are its own";
        EXPECT_NEAR(d.lengthMs, e.lengthMs, 10);
        EXPECT_EQ(d.properties.sampleRate, e.rate);
        EXPECT_EQ(d.properties.channels, e.channels);
        EXPECT_EQ(d.properties.bitsPerSample, e.bits);
        EXPECT_GT(d.properties.bitrateKbps, 0);
        EXPECT_EQ(d.gain.track.has_value(), e.trackGain.has_value());
        if (d.gain.track && e.trackGain) {
            EXPECT_NEAR(d.gain.track->gainDb, *e.trackGain, 1e-6);
            EXPECT_NEAR(d.gain.track->peak, e.trackPeak, 1e-6);
        }
        EXPECT_EQ(d.gain.album.has_value(), e.albumGain.has_value());
        if (d.gain.album && e.albumGain) {
            EXPECT_NEAR(d.gain.album->gainDb, *e.albumGain, 1e-6);
        }
        EXPECT_EQ(d.picture.substr(0, 8), e.picture ? "\x89PNG\r\n\x1a\n" : "");
        EXPECT_EQ(d.pictureMime, e.picture ? "image/png" : "");
    }
}

// What the file holds decides, not its name: a FLAC named .mp3 is read as FLAC, an MP3 named .flac as MPEG
// (with its ID3v1 tag), and a FLAC cut short keeps what its first blocks say, never a crash.
TEST(TrackDescription, TheContentNotTheNameChoosesTheReader)
{
    ScratchDir dir("kestrofon-describe");
    const std::string flac = ReadBytes(TagFixture("flac.flac"));
    const STrackDescription named = DescribeTrack(dir.Write("really-flac.mp3", flac));
    EXPECT_EQ(named.format, "FLAC");
    EXPECT_EQ(named.title, "Lossless Title");
    const STrackDescription mp3 = DescribeTrack(dir.Write("really-mp3.flac", ReadBytes(TagFixture("v1-only.mp3"))));
    EXPECT_EQ(mp3.format, "");
    EXPECT_TRUE(mp3.hasId3v1);
    EXPECT_EQ(mp3.title, "Only In Version One");

    for (const std::size_t size : {std::size_t(4), std::size_t(42), flac.size() / 2}) {
        SCOPED_TRACE(size);
        const STrackDescription cut = DescribeTrack(dir.Write("cut.flac", flac.substr(0, size)), true);
        EXPECT_TRUE(cut.readable);
        EXPECT_EQ(cut.format, "FLAC");
    }
    for (const char *name : {"vorbis.ogg", "opus.opus", "id3.wav", "id3.aiff", "aac.m4a"}) {
        SCOPED_TRACE(name);
        const std::string bytes = ReadBytes(TagFixture(name));
        std::string garbled = bytes;
        for (std::size_t i = 64; i < garbled.size(); i += 7)
            garbled[i] = static_cast<char>(garbled[i] ^ 0x5A);
        EXPECT_TRUE(DescribeTrack(dir.Write(std::string("garbled-") + name, garbled), true).readable);
        EXPECT_TRUE(
            DescribeTrack(dir.Write(std::string("cut-") + name, bytes.substr(0, bytes.size() / 3)), true).readable);
    }
}

TEST(TrackDescription, ThePictureWhenAskedFor)
{
    const STrackDescription d = DescribeTrack(TagFixture("picture.mp3"), true);
    EXPECT_EQ(d.pictureMime, "image/png");
    ASSERT_GT(d.picture.size(), 8u);
    EXPECT_EQ(d.picture.substr(0, 8), "\x89PNG\r\n\x1a\n");
    const STrackDescription none = DescribeTrack(TagFixture("both.mp3"), true);
    EXPECT_TRUE(none.picture.empty());
    EXPECT_TRUE(none.pictureMime.empty());
}

TEST(TrackDescription, Id3v2WinsFieldByFieldAndId3v1FillsTheRest)
{
    ScratchDir dir("kestrofon-describe");
    const std::string audio = ReadBytes(Fixture("mpeg1-l3-cbr128.mp3"));
    ASSERT_GT(audio.size(), 128u);
    const std::string frames = audio.substr(0, audio.size() - 128); // without the fixture's own ID3v1 tag

    // ID3v2 has a title and a blank artist; ID3v1 has all, with a CP1251 title.
    const std::string mixed =
        dir.Write("mixed.mp3", Id3v2Tag({{"TIT2", "Whole Title"}, {"TPE1", "   "}, {"TYER", "2010"}}) + frames +
                                   Id3v1("\xc7\xe2\xe5\xe7\xe4\xe0", "V1 Artist  ", "V1 Album", "1990", "", 9, 17));
    SetTagCodePage("CP1251");
    const STrackDescription d = DescribeTrack(mixed);
    SetTagCodePage(kDefaultTagCodePage);
    EXPECT_EQ(d.title, "Whole Title");
    EXPECT_EQ(d.artist, "V1 Artist") << "a blank ID3v2 field says nothing; ID3v1's padding is dropped";
    EXPECT_EQ(d.album, "V1 Album");
    EXPECT_EQ(d.year, 2010);
    EXPECT_EQ(d.trackNumber, 9);
    EXPECT_EQ(d.genre, "Rock");

    // The ID3v1 bytes are decoded by the chosen code page: here CP1251.
    const std::string v1 = dir.Write("v1.mp3", frames + Id3v1("\xc7\xe2\xe5\xe7\xe4\xe0", "", "", "", "", -1, 255));
    SetTagCodePage("CP1251");
    const STrackDescription cyr = DescribeTrack(v1);
    SetTagCodePage(kDefaultTagCodePage);
    EXPECT_EQ(cyr.title, "Звезда");
    EXPECT_EQ(cyr.genre, "") << "genre byte 255 is no genre";
    EXPECT_EQ(cyr.trackNumber, 0) << "an ID3v1.0 comment's last bytes are no track number";
    EXPECT_EQ(DescribeTrack(v1).title, "\xc3\x87\xc3\xa2\xc3\xa5\xc3\xa7\xc3\xa4\xc3\xa0"); // as Windows-1252
}

TEST(TrackDescription, WhatIsNoReadableFileIsDescribedAsSuch)
{
    ScratchDir dir("kestrofon-describe");
    const std::string garbage = dir.Write("Not Music.mp3", std::string(5000, 'x'));
    for (const std::string &path : {dir.Path("missing.mp3"), dir.Path(""), std::string("/proc/self/status")}) {
        SCOPED_TRACE(path);
        const STrackDescription d = DescribeTrack(path, true);
        EXPECT_FALSE(d.readable);
        EXPECT_EQ(d.title, "");
        EXPECT_EQ(d.lengthMs, -1);
    }
    // Files with no audio to find: TagLib would read all of them looking for a first frame.
    const std::string sparse = dir.Write("sparse.mp3", "");
    ASSERT_EQ(::truncate(sparse.c_str(), std::int64_t(4) << 30), 0);
    const std::string tagThenZeros = dir.Write("tag-then-zeros.mp3", Id3v2Tag({{"TIT2", "Before Nothing"}}));
    ASSERT_EQ(::truncate(tagThenZeros.c_str(), std::int64_t(4) << 30), 0);
    EXPECT_FALSE(DescribeTrack(sparse).hasId3v2);
    EXPECT_EQ(DescribeTrack(sparse).lengthMs, -1);
    EXPECT_EQ(DescribeTrack(tagThenZeros).title, "Before Nothing");

    const STrackDescription d = DescribeTrack(garbage);
    EXPECT_TRUE(d.readable);
    EXPECT_FALSE(d.hasId3v1);
    EXPECT_FALSE(d.hasId3v2);
    EXPECT_EQ(EntryText(d, garbage), "Not Music");
}

TEST(TrackDescription, EntryTextFallsBackFieldByField)
{
    STrackDescription d;
    EXPECT_EQ(EntryText(d, "/music/Some Artist/01 Opening.mp3"), "01 Opening");
    for (const char *path : {"/m/02 Next.flac", "/m/02 Next.opus", "/m/02 Next.M4A", "/m/02 Next.aiff"})
        EXPECT_EQ(EntryText(d, path), "02 Next") << "any format's extension is dropped";
    d.artist = "Artist Only";
    EXPECT_EQ(EntryText(d, "/music/x.mp3"), "x") << "an artist without a title names no entry";
    d.title = "Title";
    EXPECT_EQ(EntryText(d, "/music/x.mp3"), "Artist Only - Title");
    d.artist.clear();
    EXPECT_EQ(EntryText(d, "/music/x.mp3"), "Title");
}

TEST(TrackDescription, ManyThreadsDescribeAtOnce)
{
    // The playlist describes on a worker while the window describes the current track.
    std::vector<std::thread> threads;
    std::vector<int> faults(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &faults] {
            for (int round = 0; round < 20; ++round)
                for (const SExpected &e : kTable) {
                    const STrackDescription d = DescribeTrack(TagFixture(e.file), e.file[0] == 'p');
                    faults[t] += d.title != e.title || d.artist != e.artist;
                }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(faults, std::vector<int>(4, 0));
}

// A picture over the limit is refused from its frame's size, before it is read: the rest of the tag and the
// audio after it are read as usual, and memory does not grow by the picture (TagLib alone would read the
// whole tag and copy its frames). The picture's bytes are a hole in the file, so it costs no disk.
TEST(TrackDescription, APictureOverTheLimitIsNeverRead)
{
    ScratchDir dir("kestrofon-describe");
    const std::string audio = ReadBytes(Fixture("mpeg1-l3-cbr128.mp3"));
    const std::string frames = audio.substr(0, audio.size() - 128);
    const std::string plain = dir.Write("plain.mp3", frames);

    constexpr std::uint32_t kPicture = 64u << 20;
    const std::string pictureStart = std::string("\0image/png\0\x03\0", 13) + "\x89PNG\r\n\x1a\n";
    const auto frameHeader = [](const std::string &id, std::uint32_t size) {
        std::string h = id;
        for (int shift = 24; shift >= 0; shift -= 8)
            h += static_cast<char>((size >> shift) & 0xFF);
        return h + std::string(2, '\0');
    };
    const std::string title = Id3v2Tag({{"TIT2", "Big Picture"}});
    const std::string artist = Id3v2Tag({{"TPE1", "After The Picture"}}).substr(10);
    const std::string before = title.substr(10) + frameHeader("APIC", kPicture) + pictureStart;
    const std::uint64_t pictureEnd = 10 + title.size() - 10 + 10 + kPicture;
    const std::uint32_t body = static_cast<std::uint32_t>(pictureEnd - 10 + artist.size());
    const std::string path = dir.Path("big-picture.mp3");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const auto put = [fd](const std::string &bytes, std::uint64_t at) {
        return ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)) == static_cast<ssize_t>(bytes.size());
    };
    ASSERT_TRUE(put(Id3v2Header(body) + before, 0));
    ASSERT_TRUE(put(artist, pictureEnd));
    ASSERT_TRUE(put(frames, pictureEnd + artist.size()));
    ::close(fd);

    const auto peakKb = [] {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    };
    const long startKb = peakKb();
    for (bool withPicture : {true, false}) {
        SCOPED_TRACE(withPicture);
        const STrackDescription d = DescribeTrack(path, withPicture);
        EXPECT_EQ(d.title, "Big Picture");
        EXPECT_EQ(d.artist, "After The Picture");
        EXPECT_TRUE(d.picture.empty());
        EXPECT_TRUE(d.pictureMime.empty());
        EXPECT_NEAR(d.lengthMs, DescribeTrack(plain).lengthMs, 30);
    }
    EXPECT_LT(peakKb() - startKb, 16 * 1024) << "the peak grew by " << (peakKb() - startKb) / 1024 << " MB";
}
