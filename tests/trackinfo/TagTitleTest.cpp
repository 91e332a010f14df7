// The ID3v2 reader, in a program that does not link TagLib: the reader module
// (and TagLib with it) is loaded when a tag is first read, and not before.
#include "trackinfo/TagTitle.h"
#include "support/ScratchDir.h"
#include "trackinfo/TrackDescription.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
bool TagLibLoaded()
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libtag.so") != std::string::npos)
            return true;
    return false;
}

std::string ReadFixture(const std::string &name)
{
    const char *dir = std::getenv("KESTROFON_FIXTURES");
    std::ifstream file(std::string(dir ? dir : "tests/fixtures") + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// An ID3v2.3 tag with one title frame, its text in ISO 8859-1.
std::string TitleTag(const std::string &latin1Title)
{
    const std::string text = std::string(1, '\0') + latin1Title;
    std::string frame = "TIT2";
    for (int shift = 24; shift >= 0; shift -= 8)
        frame += static_cast<char>((text.size() >> shift) & 0xFF);
    frame += std::string(2, '\0') + text;
    std::string tag = std::string("ID3\x03\x00\x00", 6);
    for (int shift = 21; shift >= 0; shift -= 7) // a syncsafe size
        tag += static_cast<char>((frame.size() >> shift) & 0x7F);
    return tag + frame;
}
} // namespace

TEST(TagTitle, TagLibIsLoadedWhenATagIsFirstRead)
{
    ASSERT_FALSE(TagLibLoaded()) << "this test program must not link TagLib";
    ScratchDir dir("kestrofon-tagtitle");
    const std::string audio = ReadFixture("mpeg1-l3-cbr128.mp3");
    ASSERT_FALSE(audio.empty());
    const std::string tagged = dir.Write("tagged.mp3", TitleTag("Caf\xe9") + audio);

    EXPECT_EQ(FileTitle(tagged), "tagged");
    EXPECT_FALSE(TagLibLoaded()) << "loaded although no tag was read";

    EXPECT_EQ(DescribeTrack(tagged).title, "Caf\xc3\xa9"); // as UTF-8
    EXPECT_TRUE(TagLibLoaded());
    EXPECT_EQ(Id3v2Title(tagged), "Caf\xc3\xa9");

    // A title longer than the first buffer the reader is given comes whole.
    const std::string longTitle(700, 'x');
    EXPECT_EQ(Id3v2Title(dir.Write("long.mp3", TitleTag(longTitle) + audio)), longTitle);
    EXPECT_EQ(Id3v2Title(dir.Path("missing.mp3")), "");
}
