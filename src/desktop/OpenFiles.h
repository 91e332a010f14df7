#pragma once
// Files from outside the player (the command line, a second start, MPRIS
// OpenUri) reach the playlist as Add File adds them: appended in order,
// duplicates kept, then the list file is written.

#include <string>
#include <vector>

class CPlayerDlg;

// Appends entries and, when play is true, plays the first of them through the
// player's own Play. A paused track is stopped first, since Play would resume
// it instead. Nothing happens for an empty list of entries. GUI thread.
void OpenEntries(CPlayerDlg &player, const std::vector<std::string> &entries, bool play);
