// Natural order: numbers by value, letters without case or accents, a total order.
#include "text/NaturalOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

TEST(NaturalOrder, ComparesAsPeopleRead)
{
    struct SCase {
        const char *m_a;
        const char *m_b;
        int m_order;
    };
    const SCase cases[] = {
        {"Track 2.mp3", "Track 10.mp3", -1}, // by value, not by byte
        {"2", "10", -1},                     //
        {"007 Theme", "7 Theme", -1},        // equal numbers: the bytes decide, so the order is total
        {"a10b2", "a10b10", -1},             // runs after runs
        {"abc", "ABD", -1},                  // no letter case
        {"Émile", "Eric", -1},               // é is an e
        {"école", "Ecole", 1},               // alike but for the accent: by bytes (E < é)
        {"Zebra", "Éclair", 1},              // not after Z for its accent
        {"a", "a", 0},                       //
        {"a", "ab", -1},                     // a beginning first
        {"1", "a", -1},                      // digits before letters, as bytes have them
        {"/m/b/x.mp3", "/m/b-c/a.mp3", -1},  // a folder before a longer name beside it
        {"/m/Disc 2/9.mp3", "/m/Disc 10/1.mp3", -1},
        {"99999999999999999999999", "100000000000000000000000", -1}, // longer than any integer type
    };
    std::vector<std::string> texts;
    for (const SCase &c : cases) {
        texts.push_back(c.m_a);
        texts.push_back(c.m_b);
        const int order = NaturalCompare(c.m_a, c.m_b);
        EXPECT_EQ((order > 0) - (order < 0), c.m_order) << c.m_a << " vs " << c.m_b;
        const int back = NaturalCompare(c.m_b, c.m_a);
        EXPECT_EQ((back > 0) - (back < 0), -c.m_order) << c.m_b << " vs " << c.m_a;
    }
    // Sort keys put every two of these texts in the same order.
    texts.insert(texts.end(), {"", "0", "00", "a0", "a00b", "Track 2b", "track 2", "x/1", "x-1", "Ö", "ö1", "\xff"});
    for (const std::string &a : texts) {
        for (const std::string &b : texts) {
            std::string ka, kb;
            AppendNaturalKey(a, ka);
            AppendNaturalKey(b, kb);
            const int order = NaturalCompare(a, b);
            const int keys = ka.compare(kb);
            EXPECT_EQ((order > 0) - (order < 0), (keys > 0) - (keys < 0)) << '"' << a << "\" vs \"" << b << '"';
        }
    }
}

TEST(NaturalOrder, SortsAnAlbumWithoutZeroPadding)
{
    std::vector<std::string> names = {"10 Ten.mp3", "1 One.mp3", "11 Eleven.mp3", "2 Two.mp3", "9 Nine.mp3"};
    std::sort(names.begin(), names.end(), NaturalLess);
    EXPECT_EQ(names, (std::vector<std::string>{"1 One.mp3", "2 Two.mp3", "9 Nine.mp3", "10 Ten.mp3", "11 Eleven.mp3"}));
}
