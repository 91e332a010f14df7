// The playlist model: entries, the selection model and its change notices.
#include "playlist/PlaylistModel.h"

#include "playlist/ListFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Rows get distinct paths, "/music/0.mp3" upwards, so a test can tell entries apart. They go in
// through AddEntry, so on an empty model row 0 ends up current and nothing is selected.
CPlaylistModel &Fill(CPlaylistModel &model, int count)
{
    for (int i = 0; i < count; ++i)
        model.AddEntry("/music/" + std::to_string(i) + ".mp3");
    return model;
}

// Walks the rows upwards, so the result is in ascending order whatever order the rows were
// selected in. Expected lists have to be written in that order too.
std::vector<int> Selected(const CPlaylistModel &model)
{
    std::vector<int> rows;
    for (int i = 0; i < model.GetCount(); ++i)
        if (model.IsSelected(i))
            rows.push_back(i);
    return rows;
}

// Records each notice with the model's count at that moment.
class CRecorder : public IPlaylistObserver
{
  public:
    // Constructing a recorder does not register it; a test does that with AddObserver. Only a
    // reference to the model is kept, so the model has to outlive the recorder.
    explicit CRecorder(const CPlaylistModel &model) : m_model(model) {}
    void OnPlaylistChanging(const PlaylistChange &c) override { Log("before", c); }
    void OnPlaylistChanged(const PlaylistChange &c) override { Log("after", c); }
    std::vector<std::string> m_log;

  private:
    void Log(const char *when, const PlaylistChange &c)
    {
        // Indexed by the numeric value of the change kind, so the names must stand in the order of
        // its enumerators. A new kind needs a name here, or the lookup runs past the end.
        static const char *const kKinds[] = {"reset", "inserted", "removed", "selection"};
        // The count shows whether the model had already changed when the notice came: adding the
        // first entry logs "before inserted 0..0 count 0", then "after inserted 0..0 count 1".
        m_log.push_back(std::string(when) + " " + kKinds[static_cast<int>(c.kind)] + " " + std::to_string(c.first) +
                        ".." + std::to_string(c.last) + " count " + std::to_string(m_model.GetCount()));
    }
    const CPlaylistModel &m_model;
};

} // namespace

TEST(PlaylistModel, EmptyListHasNoCurrentEntry)
{
    CPlaylistModel model;
    EXPECT_EQ(model.GetCount(), 0);
    EXPECT_EQ(model.GetCurrent(), -1);
    EXPECT_EQ(model.GetEntryText(0), "");
    // Row 0 does not exist yet, and the two calls on the whole list find no rows, so none of the
    // three may make an entry current.
    model.SetSelected(0, true);
    model.SelectAll();
    model.InvertSelection();
    EXPECT_EQ(model.GetCurrent(), -1);
    // -1 means that nothing was deleted. A delete that works returns the number of entries left,
    // which may be 0.
    EXPECT_EQ(model.DeleteEntry(0), -1);
}

TEST(PlaylistModel, EntriesKeepOrderAndDuplicates)
{
    CPlaylistModel model;
    EXPECT_EQ(model.AddEntry("/m/b.mp3"), 0);
    EXPECT_EQ(model.GetCurrent(), 0) << "the first entry becomes current";
    EXPECT_EQ(model.AddEntry("/m/a.mp3"), 1);
    EXPECT_EQ(model.AddEntry("/m/b.mp3"), 2);
    // Pushes "/m/a.mp3" and the second "/m/b.mp3" down to rows 2 and 3. The count is then 4, which
    // makes 4 the highest valid insert position in the next line.
    EXPECT_EQ(model.InsertEntry(1, "/m/c.mp3"), 1);
    EXPECT_EQ(model.InsertEntry(4, "/m/end.mp3"), 4) << "inserting at the count appends";
    EXPECT_EQ(model.InsertEntry(6, "/m/x.mp3"), -1);
    EXPECT_EQ(model.InsertEntry(-1, "/m/x.mp3"), -1);
    const std::vector<std::string_view> expected{"/m/b.mp3", "/m/c.mp3", "/m/a.mp3", "/m/b.mp3", "/m/end.mp3"};
    EXPECT_EQ(std::vector<std::string_view>(model.GetEntries().begin(), model.GetEntries().end()), expected);
    EXPECT_EQ(model.GetEntryText(1), "/m/c.mp3");
    EXPECT_EQ(model.GetEntryText(5), "");
    EXPECT_EQ(model.GetEntryText(-1), "");

    model.ResetList();
    EXPECT_EQ(model.GetCount(), 0);
    EXPECT_EQ(model.GetCurrent(), -1);
}

TEST(PlaylistModel, SelectingMakesCurrentAndDeselectingKeepsIt)
{
    CPlaylistModel model;
    Fill(model, 5);
    model.SetSelected(2, true);
    EXPECT_EQ(model.GetCurrent(), 2);
    model.SetSelected(4, true);
    EXPECT_EQ(model.GetCurrent(), 4);
    // Clearing a flag, even that of the current row, leaves the current row alone: it is still 4
    // when no entry is selected any more.
    model.SetSelected(2, false);
    model.SetSelected(4, false);
    EXPECT_EQ(model.GetCurrent(), 4);
    EXPECT_EQ(model.GetSelectedCount(), 0);

    model.SetSelected(1, true);
    // With five entries the rows are 0 to 4, so 5 is the first index past the end.
    model.SetSelected(5, true);
    model.SetSelected(-1, true);
    EXPECT_EQ(model.GetCurrent(), 1) << "an index that does not exist changes nothing";
    EXPECT_EQ(Selected(model), std::vector<int>{1});

    model.SetCurrent(3);
    EXPECT_EQ(model.GetCurrent(), 3);
    EXPECT_EQ(Selected(model), std::vector<int>{1}) << "moving the focus selects nothing";
}

TEST(PlaylistModel, CurrentEntryFollowsInsertsAndDeletes)
{
    CPlaylistModel model;
    Fill(model, 5);
    model.SetSelected(2, true);
    // An insert above the current row pushes it from 2 to 3. The later insert at 5 lies below it
    // and moves nothing.
    model.InsertEntry(0, "/m/new.mp3");
    EXPECT_EQ(model.GetCurrent(), 3);
    EXPECT_TRUE(model.IsSelected(3)) << "flags move with their entries";
    model.InsertEntry(5, "/m/later.mp3");
    EXPECT_EQ(model.GetCurrent(), 3);
    // Five entries and two inserts make 7, so 6 are left. The deleted row was above the current
    // one, which moves up from 3 to 2.
    EXPECT_EQ(model.DeleteEntry(0), 6);
    EXPECT_EQ(model.GetCurrent(), 2);
    // The number stays 2, but it now means the entry that followed the deleted one.
    EXPECT_EQ(model.DeleteEntry(2), 5) << "deleting the current entry";
    EXPECT_EQ(model.GetCurrent(), 2);

    // Five entries are left, so row 4 is the last. Once it is deleted no entry can slide into its
    // place, and the current row falls back to 3.
    model.SetSelected(4, true);
    model.DeleteEntry(4);
    EXPECT_EQ(model.GetCurrent(), 3) << "moved back to the last entry";
    while (model.GetCount() > 0)
        model.DeleteEntry(0);
    EXPECT_EQ(model.GetCurrent(), -1);
}

TEST(PlaylistModel, SelectAllInvertAndUnselectAll)
{
    CPlaylistModel model;
    Fill(model, 5);
    model.SetSelected(1, true);
    model.SetSelected(3, true);

    model.InvertSelection();
    EXPECT_EQ(Selected(model), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(model.GetCurrent(), 4) << "selected first to last, the last one ends current";

    // These three steps leave only row 2 selected and row 0 current. The inversion therefore has
    // to move the current row to 4 itself; it cannot just be left over from before.
    model.SetSelected(4, false);
    model.SetSelected(0, true);
    model.SetSelected(0, false);
    model.InvertSelection(); // 0, 1, 3, 4 become selected
    EXPECT_EQ(Selected(model), (std::vector<int>{0, 1, 3, 4}));
    EXPECT_EQ(model.GetCurrent(), 4);

    // Row 1 is already selected, yet selecting it again makes it current. Without that the current
    // row would still be 4 after UnselectAll.
    model.SetSelected(1, true);
    model.UnselectAll();
    EXPECT_EQ(model.GetSelectedCount(), 0);
    EXPECT_EQ(model.GetCurrent(), 1);

    model.SelectAll();
    EXPECT_EQ(model.GetSelectedCount(), 5);
    EXPECT_EQ(model.GetCurrent(), 4);

    model.InvertSelection(); // nothing becomes selected
    EXPECT_EQ(model.GetSelectedCount(), 0);
    EXPECT_EQ(model.GetCurrent(), 4);
}

TEST(PlaylistModel, ObserversHearBeforeAndAfterEachChange)
{
    CPlaylistModel model;
    CRecorder recorder(model);
    model.AddObserver(&recorder);
    // If the second call registered the recorder again, each notice would show up twice in the
    // log.
    model.AddObserver(&recorder); // once only

    model.AddEntry("/m/a.mp3");
    model.AddEntries(ParseListFile("/m/b.mp3\n/m/c.mp3\n", "/"));
    model.SetSelected(2, true);
    model.DeleteEntry(1);
    model.SelectAll();
    model.ResetList();
    // Inserts, removals and the reset are told before and after, a selection change only after.
    // Its range covers the whole list, 0..2 here, although one row was selected. A reset has no
    // rows and gives -1..-1.
    const std::vector<std::string> expected{
        "before inserted 0..0 count 0", "after inserted 0..0 count 1",  "before inserted 1..2 count 1",
        "after inserted 1..2 count 3",  "after selection 0..2 count 3", "before removed 1..1 count 3",
        "after removed 1..1 count 2",   "after selection 0..1 count 2", "before reset -1..-1 count 2",
        "after reset -1..-1 count 0",
    };
    EXPECT_EQ(recorder.m_log, expected);

    // One removal is enough despite the two AddObserver calls, so the next entry adds no line to
    // the log.
    model.RemoveObserver(&recorder);
    model.AddEntry("/m/d.mp3");
    EXPECT_EQ(recorder.m_log.size(), expected.size());
}

TEST(PlaylistModel, AddEntriesAppendsAfterExistingOnes)
{
    CPlaylistModel model;
    // A file with only a header line yields no entries, and adding none must not make a row
    // current.
    model.AddEntries(ParseListFile("#EXTM3U\n", "/"));
    EXPECT_EQ(model.GetCurrent(), -1);
    model.AddEntries(ParseListFile("/m/a.mp3\n/m/b.mp3\n", "/"));
    EXPECT_EQ(model.GetCurrent(), 0);
    model.SetSelected(1, true);
    // The text has no line end and repeats a path already listed. It still becomes a third entry,
    // unselected, and row 1 stays current.
    model.AddEntries(ParseListFile("/m/a.mp3", "/"));
    ASSERT_EQ(model.GetCount(), 3);
    EXPECT_EQ(model.GetEntryText(2), "/m/a.mp3");
    EXPECT_FALSE(model.IsSelected(2));
    EXPECT_EQ(model.GetCurrent(), 1);
}

// Texts of deleted entries are dropped once they outweigh the live ones; the
// entries left must keep their texts through that.
TEST(PlaylistModel, ManyDeletesKeepTheRemainingTexts)
{
    CPlaylistModel model;
    // The padding makes each text over 2000 bytes, so the thousand deleted ones far outweigh the
    // 200 that stay.
    const std::string pad(2000, 'x');
    std::string file;
    for (int i = 0; i < 600; ++i)
        file += "/m/loaded-" + std::to_string(i) + pad + "\n";
    model.AddEntries(ParseListFile(file, "/"));
    for (int i = 0; i < 600; ++i)
        model.AddEntry("/m/added-" + std::to_string(i) + pad);
    // Even rounds delete the first row, odd rounds the last, 500 from each end. That leaves loaded
    // 500 to 599 followed by added 0 to 99, so texts from both ways of adding are checked.
    for (int i = 0; i < 1000; ++i)
        model.DeleteEntry(i % 2 == 0 ? 0 : model.GetCount() - 1);
    ASSERT_EQ(model.GetCount(), 200);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(model.GetEntryText(i), "/m/loaded-" + std::to_string(500 + i) + pad);
        EXPECT_EQ(model.GetEntryText(100 + i), "/m/added-" + std::to_string(i) + pad);
    }
}

// Removing the selected entries in one pass leaves what removing them one by
// one from the top leaves, the current entry included.
TEST(PlaylistModel, DeleteSelectedMatchesRemovingOneByOne)
{
    struct Case {
        std::vector<int> selected;
        int current;
    };
    // For {1, 3} with 3 current, deleting row 1 moves the current row to 2, and deleting that row
    // leaves 2 on the old row 4. For {3, 4} with 4 current it falls back to 2, the new last row.
    // The other cases put the current row above the deleted ones, or delete everything, nothing or
    // one row.
    const Case cases[] = {{{1, 3}, 3}, {{1, 3}, 4}, {{1, 3}, 0}, {{3, 4}, 4}, {{0, 1, 2, 3, 4}, 2}, {{}, 2}, {{2}, 2}};
    for (const Case &c : cases) {
        CPlaylistModel one, slow;
        for (CPlaylistModel *m : {&one, &slow}) {
            Fill(*m, 5);
            for (int row : c.selected)
                m->SetSelected(row, true);
            // Has to follow the selecting, since SetSelected makes its row current.
            m->SetCurrent(c.current);
        }
        // The count is taken once, before the first delete. Each round removes one selected entry,
        // so the search below always finds a row and needs no bound of its own.
        for (int n = slow.GetSelectedCount(); n > 0; --n) {
            int i = 0;
            while (!slow.IsSelected(i))
                ++i;
            slow.DeleteEntry(i);
        }
        // Attached only after the setup, so the log holds nothing but the notices of
        // DeleteSelected: one before and one after for the whole pass, or none if nothing was
        // selected.
        CRecorder recorder(one);
        one.AddObserver(&recorder);
        EXPECT_EQ(one.DeleteSelected(), static_cast<int>(c.selected.size()));
        ASSERT_EQ(one.GetCount(), slow.GetCount());
        for (int i = 0; i < one.GetCount(); ++i)
            EXPECT_EQ(one.GetEntryText(i), slow.GetEntryText(i));
        EXPECT_EQ(one.GetCurrent(), slow.GetCurrent());
        EXPECT_TRUE(Selected(one).empty());
        EXPECT_EQ(recorder.m_log.size(), c.selected.empty() ? 0u : 2u);
        one.RemoveObserver(&recorder);
    }
}

TEST(PlaylistModel, SelectRangeExclusiveOrAddedAndClamped)
{
    CPlaylistModel model;
    Fill(model, 6);
    model.SetSelected(0, true);
    model.SetCurrent(5);
    // The ends may come in either order. Without the exclusive flag the rows 2 to 4 join row 0,
    // and the current row stays at 5, outside the range.
    model.SelectRange(4, 2, false);
    EXPECT_EQ(Selected(model), std::vector<int>({0, 2, 3, 4}));
    EXPECT_EQ(model.GetCurrent(), 5);
    // The range is cut to the rows that exist, so -3 to 1 becomes 0 to 1. Being exclusive, it also
    // drops 2, 3 and 4.
    model.SelectRange(-3, 1, true);
    EXPECT_EQ(Selected(model), std::vector<int>({0, 1}));
    model.SelectRange(4, 99, true);
    EXPECT_EQ(Selected(model), std::vector<int>({4, 5}));
}
