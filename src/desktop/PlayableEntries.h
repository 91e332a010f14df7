#pragma once
// Entries handed to a running player (a second start, the desktop's "open
// with", MPRIS OpenUri) are looked at before they reach it: one that no
// decoder takes would stop the track that plays and leave a dead entry, so it
// is refused with the reason instead.

#include <string>
#include <vector>

struct SRefusedEntry {
    std::string m_entry;
    std::string m_reason;
};

struct SPlayableEntries {
    std::vector<std::string> m_playable; // in the order given
    std::vector<SRefusedEntry> m_refused;
};

// Opens each entry as the player would (its start, and an MPEG file's frame
// headers) and closes it again. Blocks on file I/O: call it where a wait
// holds up nobody, or for a few entries.
SPlayableEntries SortPlayable(const std::vector<std::string> &entries);
