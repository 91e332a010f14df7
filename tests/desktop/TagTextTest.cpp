// The one rule by which tag bytes and paths read as text, in the player and
// the tools: UTF-8 where valid, else the chosen legacy code page through iconv.
#include "text/TagText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
TEST(TagText, DecodesByTheRule)
{
    struct Case {
        std::string bytes;
        std::string codePage;
        std::string text; // as UTF-8
    };
    const Case cases[] = {
        {"plain ASCII", "CP1252", "plain ASCII"},
        {"", "CP1252", ""},
        {"Caf\xC3\xA9 \xE2\x82\xAC", "CP1251", "Caf\xC3\xA9 \xE2\x82\xAC"},     // valid UTF-8 reads as itself
        {"Caf\xE9", "CP1252", "Caf\xC3\xA9"},                                   // Windows-1252
        {"\x80 \x93q\x94", "CP1252", "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"}, // its 0x80-0x9F block
        {"\x81\x8D", "CP1252", "\xC2\x81\xC2\x8D"},                             // undefined there: same number, kept
        {"\xCF\xF0\xE8\xE2\xE5\xF2", "cp1251", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"}, // Привет
        {"\xF0\xD2\xC9\xD7\xC5\xD4", "KOI8-R", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"}, // Привет
        {"\xCF\xF0\xE8", "CP1252", "\xC3\x8F\xC3\xB0\xC3\xA8"},     // the same bytes in the default: Ïðè
        {"ok\xC3\x28", "CP1252", "ok\xC3\x83("},                    // a broken UTF-8 sequence
        {"\xE2\x82", "CP1252", "\xC3\xA2\xE2\x80\x9A"},             // a sequence cut short: â‚
        {"\xED\xA0\x80", "CP1252", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"}, // an encoded surrogate is not UTF-8
        {"\xC0\xAF", "CP1252", "\xC3\x80\xC2\xAF"},                 // nor an overlong form
        {"\xA7\x41\xFF", "BIG5", "\xE4\xBD\xA0\xC3\xBF"},           // a double-byte code page; a stray byte kept
        {std::string("a\0b", 3), "CP1252", std::string("a\0b", 3)},
        {"Caf\xE9", "no-such-code-page", "Caf\xC3\xA9"}, // an unusable name reads as Windows-1252
    };
    for (const Case &c : cases)
        EXPECT_EQ(DecodeTagText(c.bytes, c.codePage), c.text) << c.codePage << ": " << c.bytes;
}

TEST(TagText, UsableCodePagesAreTheConvertersAsciiCompatibleOnes)
{
    for (const char *name : {"CP1252", "cp1251", "windows-1250", "KOI8-R", "koi8-u", "ISO-8859-2", "BIG5", "UTF-8"})
        EXPECT_TRUE(IsUsableCodePage(name)) << name;
    for (const char *name : {"", "no-such-code-page", "UTF-16", "UCS-4", "IBM037", "CP1252//IGNORE"})
        EXPECT_FALSE(IsUsableCodePage(name)) << name;
}

TEST(TagText, TheToolsTakeTheVariable)
{
    const std::string before = TagCodePage();
    setenv(kTagCodePageVariable, "KOI8-R", 1);
    EXPECT_EQ(ApplyTagCodePageVariable(), "");
    EXPECT_EQ(TagCodePage(), "KOI8-R");
    EXPECT_EQ(DecodeTagText("\xF0\xD2\xC9\xD7\xC5\xD4"), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
    setenv(kTagCodePageVariable, "UTF-16", 1);
    EXPECT_NE(ApplyTagCodePageVariable().find("'UTF-16' is not a code page"), std::string::npos);
    EXPECT_EQ(TagCodePage(), "KOI8-R");
    unsetenv(kTagCodePageVariable);
    EXPECT_EQ(ApplyTagCodePageVariable(), "");
    SetTagCodePage(before);
}
} // namespace
