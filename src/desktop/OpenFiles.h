#pragma once
// Files from outside the player (the command line, a second start, MPRIS
// OpenUri) reach the playlist as Add File adds them: appended in order, then
// the list file is written. A file the list holds already (by its path as
// given or resolved) is not added again: its entry stands for it.

#include <string>
#include <vector>

class CPlayerDlg;

// Appends entries and, when play is true, plays the first of them (its entry
// from before when it was listed) through the player's own Play. A paused track is stopped first, since Play would resume
// it instead. Nothing happens for an empty list of entries. An entry no file
// can have (a NUL byte in it, longer than any path) is left out and said on
// standard error. Returns the number of entries left out. GUI thread.
int OpenEntries(CPlayerDlg &player, const std::vector<std::string> &entries, bool play);

// Why no file can have this name; empty when one can.
std::string EntryProblem(const std::string &entry);
