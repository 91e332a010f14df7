#pragma once
// The title the player scrolls for a track: the ID3v1 title where the file
// has one, else the ID3v2 title (read with TagLib, which the reader module
// Id3v2Reader.h brings in the first time), else the file's name without its
// folder and extension. Bytes in, bytes out (an ID3v2 title comes out as
// UTF-8). Blocks while the file's tags are read.

#include <string>

// The ID3v2 title of the file at path; empty when it has none or cannot be read.
std::string Id3v2Title(const std::string &path);

// "/music/Song.mp3" gives "Song"; ".hidden" stays ".hidden".
std::string FileTitle(const std::string &path);

// id3v1Title when it holds more than blanks, else Id3v2Title, else FileTitle.
std::string ScrollingTitle(const std::string &id3v1Title, const std::string &path);
