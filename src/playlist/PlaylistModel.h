#pragma once

#include "playlist/PlaylistObserver.h"

#include <span>
#include <string>
#include <vector>

// The playlist: an ordered list of file paths as byte strings, never sorted,
// duplicates kept, each with a selected flag, and a current entry (the one a
// list view draws with the focus rectangle). The current index is -1 exactly
// when the list is empty.
//
// Selecting an entry also makes it current; deselecting leaves the current
// entry where it is. When rows are inserted or removed the current entry
// follows its row; when the current row itself is removed the current index
// stays put, moved back to the last entry when it falls beyond the end.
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

    // The entry's path; an empty string for an index that does not exist.
    const std::string &GetEntryText(int index) const;
    // All entries, first to last.
    std::span<const std::string> GetEntries() const { return m_texts; }

    bool IsSelected(int index) const;
    int GetSelectedCount() const;

    // Sets or clears the selected flag; selecting also makes the entry current.
    // An index that does not exist changes nothing.
    void SetSelected(int index, bool on);
    // Moves the current entry without touching any selected flag (keyboard
    // focus moves). An index that does not exist changes nothing.
    void SetCurrent(int index);

    // Appends an entry and returns its index, or -1 when it cannot be stored.
    int AddEntry(std::string text);
    // Inserts an entry at index (0..GetCount()), moving the entries from there
    // one place down; returns index, or -1 for an index out of range.
    int InsertEntry(int index, std::string text);
    // Appends many entries with one notice; they start unselected.
    void AddEntries(std::vector<std::string> texts);
    // Removes an entry; returns the number left, or -1 for a bad index.
    int DeleteEntry(int index);
    // Removes every entry.
    void ResetList();

    // Selects every entry, first to last, so the last one ends current.
    void SelectAll();
    // Flips every flag, first to last; the last entry that became selected
    // ends current (the current entry stays when none did).
    void InvertSelection();
    // Clears every flag; the current entry stays.
    void UnselectAll();

private:
    void NotifyChanging(PlaylistChange::Kind kind, int first, int last);
    void NotifyChanged(PlaylistChange::Kind kind, int first, int last);
    bool IsValid(int index) const { return index >= 0 && index < GetCount(); }

    // Texts and flags side by side, so a whole list can be handed over or
    // written out without copying its strings.
    std::vector<std::string> m_texts;
    std::vector<char> m_selected;
    int m_current = -1;
    std::vector<IPlaylistObserver *> m_observers;
};
