// The kinds of audio file the ways in offer: which names are taken, what the first bytes say a file holds,
// and the desktop entry and AppStream data telling the desktop the same MIME types as MPRIS does.
#include "platform/media/AudioFileTypes.h"

#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace
{
std::string ReadText(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Split(const std::string &text, char by)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, by);)
        if (!part.empty())
            parts.push_back(part);
    return parts;
}
} // namespace

TEST(AudioFileTypes, NamesAreTakenByTheirLastExtensionInAnyLetterCase)
{
    const std::pair<const char *, bool> cases[] = {
        {"/music/a.mp3", true},
        {"/music/b.FLAC", true},
        {"c.ogg", true},
        {"/m/d.Oga", true},
        {"/m/e.opus", true},
        {"/m/f.wav", true},
        {"/m/g.aif", true},
        {"/m/h.AIFF", true},
        {"/m/i.m4a", true},
        {"/m/j.mp4", true},
        {"/m/cover.jpg", false},
        {"/m/list.m3u", false},
        {"/m/song.mp3.part", false},
        {"/m/.flac", false},
        {"/m/noext", false},
        {"/m/album.flac/notes", false},
        {"/m/x.fla", false},
        {"/m/x.aac", false},
        {"", false},
        {"/m/x.", false},
    };
    for (const auto &[path, taken] : cases)
        EXPECT_EQ(IsAudioFileName(path), taken) << path;
}

TEST(AudioFileTypes, FirstBytesNameTheContainer)
{
    const auto ogg = [](const std::string &packet) {
        // A first page: its header of 27 bytes, a segment table of one entry, then the packet.
        std::string page = "OggS" + std::string(22, '\0') + std::string(1, '\1');
        page += static_cast<char>(packet.size());
        return page + packet;
    };
    using namespace std::string_literals;
    const std::pair<std::string, EAudioContent> cases[] = {
        {"fLaC\0\0\0\x22"s, EAudioContent::Flac},
        {ogg("\x01vorbis\0\0\0\0"s), EAudioContent::OggVorbis},
        {ogg("OpusHead\x01\x02"s), EAudioContent::OggOpus},
        {ogg("\x7f"
             "FLAC\x01\0"s),
         EAudioContent::OggOther},
        {"OggS"s, EAudioContent::OggOther},
        {"RIFF\x24\0\0\0WAVEfmt "s, EAudioContent::Wav},
        {"RIFF\x24\0\0\0AVI LIST"s, EAudioContent::Unknown},
        {"FORM\0\0\0\x20"
         "AIFFCOMM"s,
         EAudioContent::Aiff},
        {"FORM\0\0\0\x20"
         "AIFCFVER"s,
         EAudioContent::Aiff},
        {"\0\0\0\x20"
         "ftypM4A "s,
         EAudioContent::Mp4},
        {"\xff\xfb\x90\x64"s, EAudioContent::Unknown},
        {""s, EAudioContent::Unknown},
    };
    for (const auto &[head, content] : cases)
        EXPECT_EQ(SniffAudioContent(reinterpret_cast<const unsigned char *>(head.data()), head.size()), content)
            << AudioContentName(content);

    // A file looks past a leading ID3v2 tag, as a tagger may put one before any format; a missing one is none.
    ScratchDir dir("kestrofon-audio-types");
    std::string tagged = "ID3\x03\0\0\0\0\0\x0a"s + std::string(10, '\0') + "fLaC";
    tagged.resize(200, '\0');
    EXPECT_EQ(AudioContentOf(dir.Write("tagged.mp3", tagged)), EAudioContent::Flac);
    EXPECT_EQ(AudioContentOf(dir.Path("missing.flac")), EAudioContent::Unknown);
    EXPECT_EQ(AudioContentOf(dir.Path("")), EAudioContent::Unknown) << "a folder";
}

// The desktop entry and the AppStream data are files of their own; they must name what the player takes.
TEST(AudioFileTypes, TheDesktopIsToldTheSameMimeTypesAsMpris)
{
    const std::vector<std::string> types = AudioMimeTypes();
    EXPECT_EQ(types.front(), "audio/mpeg");
    EXPECT_EQ(types.back(), "application/vnd.apple.mpegurl");

    const std::string entry = ReadText(KESTROFON_RES_DIR "/desktop/kestrofon.desktop");
    std::smatch line;
    ASSERT_TRUE(std::regex_search(entry, line, std::regex("\nMimeType=([^\n]*)\n")));
    EXPECT_EQ(Split(line[1], ';'), types);

    const std::string metainfo = ReadText(KESTROFON_RES_DIR "/desktop/org.kestrofon.Kestrofon.metainfo.xml");
    std::vector<std::string> provided;
    const std::regex mediatype("<mediatype>([^<]*)</mediatype>");
    for (auto it = std::sregex_iterator(metainfo.begin(), metainfo.end(), mediatype); it != std::sregex_iterator();
         ++it)
        provided.push_back((*it)[1]);
    EXPECT_EQ(provided, types);
}
