// Jump to Track's matching: words of the query in the shown text or the path,
// any order, no case or accents; typing on and taking letters back agree with
// a fresh search.
#include "playlist/JumpFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct SEntry {
    const char *m_shown;
    const char *m_path;
};
const SEntry kEntries[] = {
    {"Beyoncé - Halo", "/music/pop/halo.mp3"},                            // 0
    {"Sigur Rós - Hoppípolla", "/music/Sigur Ros/Takk/03.mp3"},           // 1
    {"The Bats - Block of Flats", "/music/indie/bats/block.mp3"},         // 2
    {"", "/music/ÉLAN/Sweep Part 2.mp3"},                                 // 3: paths shown
    {"STRASSE - Nacht", "/music/de/nacht.mp3"},                           // 4
    {"Miles Davis - So What", "/music/jazz/Kind of Blue/01 So What.mp3"}, // 5
};

CJumpFilter MakeFilter()
{
    CJumpFilter filter;
    for (const SEntry &e : kEntries)
        filter.Add(e.m_shown, e.m_path);
    return filter;
}
} // namespace

TEST(JumpFilter, MatchesEveryWordInTheShownTextOrThePath)
{
    struct SCase {
        const char *m_query;
        std::vector<int> m_matches;
    };
    const SCase cases[] = {
        {"", {0, 1, 2, 3, 4, 5}},    // nothing typed: everything
        {"   ", {0, 1, 2, 3, 4, 5}}, // blanks only
        {"beyonce", {0}},            // no accent typed, one in the text
        {"BEYONCÉ", {0}},            // capitals and the accent typed
        {"hoppipolla", {1}},         //
        {"bats", {2}},               // the word in the text and the path: listed once
        {"flats block", {2}},        // words in any order
        {"bats halo", {}},           // every word must be found
        {"indie", {2}},              // in the path only
        {"elan part 2", {3}},        // a path shown as the text
        {"takk ros", {1}},           // a word of the path and one of the text
        {"strasse", {4}},            //
        {"what kind", {5}},          //
        {"so what", {5}},            //
        {"s", {0, 1, 2, 3, 4, 5}},   // one letter
        {"halo/", {}},               // a word does not run from the text into the path
        {".mp3 /music/", {0, 1, 2, 3, 4, 5}},
        {"zzz", {}},
    };
    CJumpFilter filter = MakeFilter();
    for (const SCase &c : cases)
        EXPECT_EQ(filter.Filter(c.m_query), c.m_matches) << '"' << c.m_query << '"';
}

TEST(JumpFilter, TypingOnAndTakingBackAgreeWithAFreshSearch)
{
    CJumpFilter typed = MakeFilter();
    const std::string query = "so what kind";
    std::vector<std::string> steps;
    for (size_t n = 1; n <= query.size(); ++n)
        steps.push_back(query.substr(0, n));
    for (size_t n = query.size(); n-- > 0;)
        steps.push_back(query.substr(0, n));
    steps.push_back("s");
    steps.push_back("sig");
    for (const std::string &step : steps) {
        CJumpFilter fresh = MakeFilter();
        EXPECT_EQ(typed.Filter(step), fresh.Filter(step)) << '"' << step << '"';
    }
    // New entries make old answers void.
    typed.Add("So What Else", "/x.mp3");
    EXPECT_EQ(typed.Filter("so what"), (std::vector<int>{5, 6}));
}

TEST(JumpFilter, FoldsCaseAndAccentsBeyondLatin)
{
    EXPECT_EQ(CJumpFilter::Fold("Ærøskøbing ÅÉÎ"), "ærøskøbing aei");
    EXPECT_EQ(CJumpFilter::Fold("Straße"), "strasse");
    EXPECT_EQ(CJumpFilter::Fold("ПРИВЕТ Ёж"), "привет еж");
    EXPECT_EQ(CJumpFilter::Fold("a\tb\nc"), "a b c");
    EXPECT_EQ(CJumpFilter::Words("  Two  Words "), (std::vector<std::string>{"two", "words"}));
}
