#pragma once

#include "playlist/ListFormat.h"
#include "playlist/PlaylistObserver.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The playlist: an ordered list of file paths as byte strings, in the order
// they were added until reordered (Reorder), duplicates kept, each with a selected flag, and a current entry (the one a
// list view draws with the focus rectangle). The current index is -1 exactly
// when the list is empty.
//
// Selecting an entry also makes it current; deselecting leaves the current
// entry where it is. When rows are inserted or removed the current entry
// follows its row; when the current row itself is removed the current index
// stays put, moved back to the last entry when it falls beyond the end.
//
// The texts live in a few large byte blocks (a loaded file is kept as read),
// so a list of 100,000 entries loads without 100,000 allocations.
//
// Not thread-safe: used on the window thread only. Observers are not owned and
// must be removed before they are destroyed.
class CPlaylistModel
{
  public:
    CPlaylistModel() = default;
    CPlaylistModel(const CPlaylistModel &) = delete;
    CPlaylistModel &operator=(const CPlaylistModel &) = delete;

    void AddObserver(IPlaylistObserver *observer);
    void RemoveObserver(IPlaylistObserver *observer);

    int GetCount() const { return static_cast<int>(m_texts.size()); }
    int GetCurrent() const { return m_current; }

    // The entry's path (a copy); empty for an index that does not exist.
    std::string GetEntryText(int index) const;
    // The same without a copy; valid until the next change of the list.
    std::string_view GetEntryView(int index) const;
    // All entries, first to last; valid until the next change of the list.
    std::span<const std::string_view> GetEntries() const { return m_texts; }

    bool IsSelected(int index) const;
    int GetSelectedCount() const;

    // Sets or clears the selected flag; selecting also makes the entry current.
    // An index that does not exist changes nothing.
    void SetSelected(int index, bool on);
    // Moves the current entry without touching any selected flag (keyboard
    // focus moves). An index that does not exist changes nothing.
    void SetCurrent(int index);

    // Appends an entry and returns its index, or -1 when it cannot be stored.
    int AddEntry(std::string_view text);
    // Inserts an entry at index (0..GetCount()), moving the entries from there
    // one place down; returns index, or -1 for an index out of range or an
    // entry the list file cannot hold (one with a NUL byte: no path has one).
    // Room grows by half each time it runs out, so adding many one by one
    // costs linear time.
    int InsertEntry(int index, std::string_view text);
    // No path holds a NUL byte; the list file could not store one.
    static bool Storable(std::string_view text) { return text.find('\0') == std::string_view::npos; }
    // Appends the entries of a list file with one notice, keeping its bytes
    // as they are; they start unselected.
    void AddEntries(ListFileEntries entries);
    // Removes an entry; returns the number left, or -1 for a bad index.
    int DeleteEntry(int index);
    // Removes every entry.
    void ResetList();
    // Removes every selected entry in one pass, with one Reset notice when
    // any went; returns the number removed. The current entry ends where
    // deleting them one by one from the top would leave it: on the first
    // entry kept at or after its old place, else on the last entry.
    int DeleteSelected();
    // The same for the rows flagged in remove (one flag per entry; a shorter
    // vector leaves the rest): one Reset notice when any went, the current
    // entry moved as DeleteSelected moves it. Returns the number removed.
    int DeleteRows(const std::vector<char> &remove);
    // Puts the entries in a new order: order[i] is the old index of the entry
    // that goes to row i, and must name every row once (else nothing changes
    // and false is returned). Selected flags and the current entry go with
    // their entries. One Reset notice.
    bool Reorder(const std::vector<int> &order);

    // Selects every entry, first to last, so the last one ends current.
    void SelectAll();
    // Flips every flag, first to last; the last entry that became selected
    // ends current (the current entry stays when none did).
    void InvertSelection();
    // Clears every flag; the current entry stays.
    void UnselectAll();
    // Selects first..last (either order, clamped to the list), clearing every
    // other flag when exclusive; the current entry does not move. One notice.
    void SelectRange(int first, int last, bool exclusive);

    // Why a path could not be played, for the list to show (greyed, with the
    // reason in its tooltip) until it plays. Kept by path, so every entry of
    // that path shows it and it survives the list's changes. Set and Clear
    // return true when the mark changed; no notice is sent.
    bool SetEntryProblem(std::string_view path, const std::string &reason);
    bool ClearEntryProblem(std::string_view path);
    // The reason, or null when the path has none.
    const std::string *EntryProblem(std::string_view path) const;

  private:
    void NotifyChanging(PlaylistChange::Kind kind, int first, int last);
    void NotifyChanged(PlaylistChange::Kind kind, int first, int last);
    bool IsValid(int index) const { return index >= 0 && index < GetCount(); }
    // A stable copy of text in the blocks; empty data on allocation failure.
    std::string_view Store(std::string_view text);
    void CompactIfWasteful();

    // Blocks never grow beyond their capacity, so views into them stay put.
    // A block is reached through a pointer so that moving the vector does
    // not move short strings kept inside the string object itself.
    std::vector<std::unique_ptr<std::string>> m_blocks;
    size_t m_liveBytes = 0;
    size_t m_storedBytes = 0;
    std::vector<std::string_view> m_texts;
    std::vector<char> m_selected;
    int m_current = -1;
    std::vector<IPlaylistObserver *> m_observers;
    std::unordered_map<std::string, std::string> m_problems;
};
