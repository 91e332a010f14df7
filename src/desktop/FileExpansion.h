#pragma once
// What a list of paths adds to the playlist, as the command line, the
// desktop's "open with" and dropped files give them:
// - a file named .m3u or .m3u8 (any letter case) adds the entries it holds,
//   relative entries taken from its folder;
// - a folder adds every audio file under it (named as AudioFileTypes.h
//   lists: .mp3, .flac, .ogg, ..., any letter case; sub-folders too), in natural order of their paths; symbolic links to
//   folders are not followed, so a loop of links cannot hold it up;
// - any other file is added as it is named;
// - a path that does not exist is reported in missing and adds nothing.
// Relative paths are made absolute against the working folder. Paths are
// byte strings and stay bytes. Reads the file system; never throws.

#include <string>
#include <vector>

struct SExpandedPaths {
    std::vector<std::string> m_entries; // in the order the paths were given
    std::vector<std::string> m_missing; // the paths as given
};

SExpandedPaths ExpandPaths(const std::vector<std::string> &paths);

// True for names ending in .m3u or .m3u8, in any letter case.
bool IsPlaylistName(const std::string &path);
