// The playlist file format as pure functions over bytes.
#include "playlist/ListFormat.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace
{

const std::string kFolder = "/home/u/lists";

// Copies the entries into plain strings so that a whole result can be compared with one vector.
// Relative lines are resolved against kFolder unless a test names another folder.
std::vector<std::string> Parse(const std::string &content, std::string_view folder = kFolder)
{
    const ListFileEntries list = ParseListFile(content, folder);
    std::vector<std::string> entries;
    for (size_t i = 0; i < list.Count(); ++i)
        entries.emplace_back(list.Entry(i));
    return entries;
}

std::string Format(const std::vector<std::string> &entries)
{
    // The views point into the caller's strings, which live until the call returns.
    const std::vector<std::string_view> views(entries.begin(), entries.end());
    return FormatListFile(views);
}

struct ReadCase {
    const char *name;
    // A std::string and not a C string, so that a case can hold a NUL byte.
    std::string content;
    std::vector<std::string> entries;
};

const std::string k80(80, 'x');
// 3 + 97 makes exactly 100 characters.
const std::string k100 = "/m/" + std::string(97, 'y');
const std::string kMegabyte = "/m/" + std::string(1 << 20, 'z');

} // namespace

TEST(ListFormat, ReadsTheTableOfContents)
{
    // Some rows need care. Of "/m/c\r\r\n" one CR goes and one stays, while a last line without LF
    // loses its CR too. Relative entries are joined but not tidied: "../c.mp3" becomes
    // "/home/u/lists/../c.mp3". In a file URI "%20" is decoded, but "%zz" and "%4" are no valid
    // escapes and stay. A host other than localhost leaves the URI as it is. The split literals
    // after \x1A keep the "b" out of the hex escape, and the s suffix keeps the bytes after \0.
    const std::vector<ReadCase> cases = {
        {"empty file", "", {}},
        {"CR LF lines", "/m/a.mp3\r\n/m/b.mp3\r\n", {"/m/a.mp3", "/m/b.mp3"}},
        {"no final line end", "/m/a.mp3\r\n/m/b.mp3", {"/m/a.mp3", "/m/b.mp3"}},
        {"LF only", "/m/a.mp3\n/m/b.mp3\n", {"/m/a.mp3", "/m/b.mp3"}},
        {"mixed line ends", "/m/a.mp3\n/m/b.mp3\r\n/m/c.mp3", {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}},
        {"empty lines are skipped, not the end", "/m/a\r\n\r\n\n/m/b\r\n\r\n", {"/m/a", "/m/b"}},
        {"only the CR before LF is dropped", "/m/a\rb\r\n/m/c\r\r\n/m/d\r", {"/m/a\rb", "/m/c\r", "/m/d"}},
        {"a line of 100 characters stays whole", k100 + "\r\n/m/b\r\n", {k100, "/m/b"}},
        {"a line of exactly 80 characters ends nothing", "/" + k80 + "\r\n/m/b\r\n", {"/" + k80, "/m/b"}},
        {"a 1 MB line", kMegabyte + "\r\n/m/b\r\n", {kMegabyte, "/m/b"}},
        {"byte-order mark", "\xEF\xBB\xBF/m/a.mp3\r\n", {"/m/a.mp3"}},
        {"byte-order mark alone", "\xEF\xBB\xBF", {}},
        {"a mark elsewhere is content", "/m/a\r\n\xEF\xBB\xBF/m/b\r\n", {"/m/a", kFolder + "/\xEF\xBB\xBF/m/b"}},
        {"extended M3U",
         "#EXTM3U\r\n#EXTINF:213,Artist - Title\r\n/m/a.mp3\r\n#EXTINF:-1,Other\r\n/m/b.mp3\r\n",
         {"/m/a.mp3", "/m/b.mp3"}},
        {"number sign inside a path", "/m/#1.mp3\r\n", {"/m/#1.mp3"}},
        {"blanks at either end stay", "/m/a.mp3 \r\n  /m/b.mp3\r\n", {"/m/a.mp3 ", kFolder + "/  /m/b.mp3"}},
        {"relative entries",
         "a.mp3\r\nsub/b.mp3\r\n../c.mp3\r\n",
         {kFolder + "/a.mp3", kFolder + "/sub/b.mp3", kFolder + "/../c.mp3"}},
        {"bytes that are not UTF-8", "/m/caf\xE9.mp3\r\n/m/\xFF\xFE\r\n", {"/m/caf\xE9.mp3", "/m/\xFF\xFE"}},
        {"file URIs",
         "file:///m/a%20b%E9.mp3\r\nfile://localhost/m/c.mp3\r\nFILE:///m/%zz%4\r\n",
         {"/m/a b\xE9.mp3", "/m/c.mp3", "/m/%zz%4"}},
        {"other URIs stay",
         "http://radio.example/stream\r\nfile://host/x.mp3\r\n",
         {"http://radio.example/stream", "file://host/x.mp3"}},
        {"DOS end-of-file byte at the end", "/m/a\r\n\x1A", {"/m/a"}},
        {"0x1A inside a name is content",
         "/m/a\x1A"
         "b\r\n/m/c\r\n",
         {"/m/a\x1A"
          "b",
          "/m/c"}},
        {"a line with a NUL byte is left out", "/m/a\0b\r\n/m/c\r\n"s, {"/m/c"}},
    };
    for (const ReadCase &c : cases)
        EXPECT_EQ(Parse(c.content), c.entries) << c.name;
}

TEST(ListFormat, RelativeEntriesNextToAFileInTheRootFolder)
{
    // The root folder already ends in a slash, so joining must not give "//a.mp3".
    EXPECT_EQ(Parse("a.mp3\n", "/"), std::vector<std::string>{"/a.mp3"});
}

TEST(ListFormat, BinaryJunkGivesNonEmptyOneLineEntries)
{
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 random(4);
    // Among 65536 random bytes about 256 are line feeds, enough to give many lines of mixed
    // length.
    std::string junk(64 * 1024, '\0');
    for (char &c : junk)
        c = static_cast<char>(random());
    const std::vector<std::string> entries = Parse(junk);
    EXPECT_FALSE(entries.empty());
    for (const std::string &entry : entries) {
        EXPECT_FALSE(entry.empty());
        EXPECT_EQ(entry.find('\n'), std::string::npos);
    }
}

TEST(ListFormat, WritesEachEntryWithCrLf)
{
    // No entries give no bytes at all, not a lone line end.
    EXPECT_EQ(Format({}), "");
    EXPECT_EQ(Format({"a", "b"}), "a\r\nb\r\n");
    // Blanks, bytes that are not UTF-8 and a number sign inside a path need no escaping and go out
    // as they are.
    EXPECT_EQ(Format({"/m/a ", "/m/caf\xE9", "/m/#x"}), "/m/a \r\n/m/caf\xE9\r\n/m/#x\r\n");
}

TEST(ListFormat, AbsolutePathsSurviveAWriteAndARead)
{
    // These paths hold what a round trip could lose: a duplicate, outer blanks, CR, LF and a
    // percent sign beside an LF. The last one ends in 0x1A, but CR LF follows it in the file, so
    // the reader must not take it for the end-of-file byte.
    const std::vector<std::string> entries{
        "/m/a.mp3",      "/m/a.mp3",      "/m/ blanks .mp3 ",  "/m/caf\xE9.mp3", "/m/trailing-cr\r",
        "/m/line\nfeed", "/m/100%\n.mp3", "/m/#not-a-comment", kMegabyte,        "/m/\x1A",
    };
    EXPECT_EQ(Parse(Format(entries)), entries);
    // A CR or LF anywhere goes out as a URI, so that no reader splits the line.
    EXPECT_EQ(Format({"/m/trailing-cr\r", "/m/a\r\nb.mp3"}), "file:///m/trailing-cr%0D\r\nfile:///m/a%0D%0Ab.mp3\r\n");
}

// No line can carry a NUL byte: such entries are neither read nor written, and are counted as refused.
TEST(ListFormat, NulBytesAreRefusedBothWays)
{
    // The second line holds a raw NUL, and the third gets one when its "%00" is decoded; both are
    // refused, hence the count of 2.
    const ListFileEntries read = ParseListFile("/m/a.mp3\r\n/m/ok.mp3\0.txt\r\nfile:///m/x%00y.mp3\r\n/m/b.mp3"s, kFolder);
    ASSERT_EQ(read.Count(), 2u);
    EXPECT_EQ(read.Entry(0), "/m/a.mp3");
    EXPECT_EQ(read.Entry(1), "/m/b.mp3");
    EXPECT_EQ(read.refused, 2u);
    // Besides the NUL entry, the http one is left out: its LF would split the line, and only paths
    // can be written as file URIs.
    EXPECT_EQ(Format({"/m/a.mp3", "/m/ok.mp3\0.txt"s, "http://x/\ny", "/m/b.mp3"}), "/m/a.mp3\r\n/m/b.mp3\r\n");
    // A URL read with a CR inside it has no URI form of its own: it is written as it came, and kept.
    const std::vector<std::string> url = {"http://host/s.mp3\r/s.mp3"};
    EXPECT_EQ(Parse(Format(url)), url);
}

TEST(ListFormat, FolderOfAListPath)
{
    EXPECT_EQ(FolderOfListPath("/a/b/list.m3u"), "/a/b");
    EXPECT_EQ(FolderOfListPath("/list.m3u"), "/");
    // The full result depends on the working folder, so only its absolute start and its end are
    // checked.
    const std::string relative = FolderOfListPath("sub/list.m3u");
    ASSERT_TRUE(relative.starts_with('/'));
    EXPECT_TRUE(relative.ends_with("/sub"));
}
