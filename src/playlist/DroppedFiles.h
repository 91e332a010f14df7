#pragma once
// What files dropped on the player's windows add to the playlist, as plain
// logic over the file system. Paths are bytes, passed to the system unchanged.

#include <string>
#include <vector>

// The entries that dropped paths add, in the order dropped:
// - an audio file (named as AudioFileTypes.h lists: .mp3, .flac, .ogg, ...,
//   any letter case): its path;
// - a folder: its audio files, searched through every subfolder (symbolic links
//   to folders are not followed), in natural order of their paths;
// - a playlist file (.m3u, any letter case): its entries, as loading it gives them;
// - anything else (another kind of file, a path that does not exist): nothing.
// Blocks while folders are read; unreadable folders are skipped.
std::vector<std::string> EntriesFromDroppedPaths(const std::vector<std::string> &paths);
