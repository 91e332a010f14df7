#pragma once
// A track's title alone: the ID3v2 title (read with TagLib, which the reader
// module Id3v2Reader.h brings in the first time), and the file's name without
// its folder and extension. What the player shows comes from the description
// (TrackDescription.h). Blocks while the file's tags are read.

#include <string>

// The ID3v2 title of the file at path; empty when it has none or cannot be read.
std::string Id3v2Title(const std::string &path);

// "/music/Song.mp3" gives "Song"; ".hidden" stays ".hidden".
std::string FileTitle(const std::string &path);
