// The sort orders over a small list with ties, missing tags and numbers that
// want natural order; the selection sorted among its own rows.
#include "playlist/PlaylistSort.h"
#include "playlist/EntryDescriptions.h"
#include "playlist/PlaylistModel.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// Path, then artist, album, track, title and length (-1: not known); an empty title: no tags at all.
struct SFixture {
    const char *m_path;
    const char *m_artist;
    const char *m_album;
    int m_track;
    const char *m_title;
    std::int64_t m_lengthMs;
};
const SFixture kList[] = {
    {"/m/B/Album/10 Ten.mp3", "Bee", "Album", 10, "Ten", 200000},   // 0
    {"/m/A/Zeta/2 Two.mp3", "Ace", "Zeta", 2, "Two", 100000},       // 1
    {"/m/B/Album/2 Two.mp3", "Bee", "Album", 2, "Two", 100000},     // 2: ties 1 by title and length
    {"/m/untagged/track 1.mp3", "", "", 0, "", -1},                 // 3
    {"/m/A/Alpha/1 Émile.mp3", "Ace", "Alpha", 1, "Émile", 300000}, // 4
    {"/m/B/Album/9 Nine.mp3", "Bee", "Album", 9, "nine", 150000},   // 5
};

struct SList {
    SList()
    {
        for (const SFixture &f : kList) {
            model.AddEntry(f.m_path);
            if (*f.m_title)
                lines[f.m_path] = {std::string(f.m_artist) + " - " + f.m_title,
                                   f.m_lengthMs,
                                   f.m_title,
                                   f.m_artist,
                                   f.m_album,
                                   f.m_track};
        }
    }
    std::vector<int> Order(ESortKey key, bool selectionOnly = false)
    {
        const SortFields fields = [this](std::string_view path) -> const SEntryLine * {
            const auto it = lines.find(std::string(path));
            return it == lines.end() ? nullptr : &it->second;
        };
        return SortedOrder(model, key, selectionOnly, fields, random);
    }
    CPlaylistModel model;
    std::map<std::string, SEntryLine> lines;
    std::mt19937 random{7};
};
} // namespace

TEST(PlaylistSort, EachKeyOverAListWithTiesAndGaps)
{
    struct SCase {
        ESortKey m_key;
        std::vector<int> m_order;
    };
    const SCase cases[] = {
        // Titles, the untagged file by its name ("track 1"); "Two" twice keeps its order.
        {ESortKey::Title, {4, 5, 0, 3, 1, 2}},
        // Artist, then album, then track number; no artist last.
        {ESortKey::Artist, {4, 1, 2, 5, 0, 3}},
        // Album then track number (2, 9, 10: by value); no album last.
        {ESortKey::Album, {2, 5, 0, 4, 1, 3}},
        // File names by value: "1 Émile", "2 Two" twice (then by path), "9", "10", "track 1".
        {ESortKey::FileName, {4, 1, 2, 5, 0, 3}},
        {ESortKey::Path, {4, 1, 2, 5, 0, 3}},
        // Shortest first, ties kept in order, unknown last.
        {ESortKey::Length, {1, 2, 5, 0, 4, 3}},
        {ESortKey::Reverse, {5, 4, 3, 2, 1, 0}},
    };
    for (const SCase &c : cases) {
        SList list;
        EXPECT_EQ(list.Order(c.m_key), c.m_order) << static_cast<int>(c.m_key);
    }
}

TEST(PlaylistSort, RandomiseKeepsEveryEntry)
{
    SList list;
    std::vector<int> order = list.Order(ESortKey::Random);
    EXPECT_NE(order, (std::vector<int>{0, 1, 2, 3, 4, 5})); // with this seed
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(PlaylistSort, TheSelectionAmongItsOwnRows)
{
    SList list;
    for (int row : {0, 2, 5})
        list.model.SetSelected(row, true);
    // Rows 0, 2 and 5 take "2 Two", "9 Nine" and "10 Ten"; the others stay put.
    EXPECT_EQ(list.Order(ESortKey::FileName, true), (std::vector<int>{2, 1, 5, 3, 4, 0}));
    // One entry selected: nothing to sort.
    list.model.UnselectAll();
    list.model.SetSelected(3, true);
    EXPECT_EQ(list.Order(ESortKey::Reverse, true), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(PlaylistModel, ReorderCarriesFlagsAndTheCurrentEntry)
{
    CPlaylistModel model;
    for (const char *p : {"a", "b", "c", "d"})
        model.AddEntry(p);
    model.SetSelected(1, true);                // b, current
    EXPECT_FALSE(model.Reorder({0, 1, 2}));    // not every row
    EXPECT_FALSE(model.Reorder({0, 1, 1, 3})); // a row twice
    EXPECT_FALSE(model.Reorder({0, 1, 2, 4})); // no such row
    EXPECT_EQ(model.GetEntryText(0), "a");
    ASSERT_TRUE(model.Reorder({3, 2, 1, 0}));
    EXPECT_EQ(model.GetEntryText(0), "d");
    EXPECT_TRUE(model.IsSelected(2));
    EXPECT_EQ(model.GetCurrent(), 2);
    EXPECT_EQ(model.GetSelectedCount(), 1);
    // Rows removed by flag: the current entry moves as Remove moves it.
    EXPECT_EQ(model.DeleteRows({1, 0, 1}), 2); // d and b
    EXPECT_EQ(model.GetEntryText(0), "c");
    EXPECT_EQ(model.GetEntryText(1), "a");
    EXPECT_EQ(model.GetCurrent(), 1);
    EXPECT_EQ(model.DeleteRows({}), 0);
}
