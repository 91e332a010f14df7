#pragma once
// What a track says about itself, for everything that shows a track: the
// scrolling title, the window titles, MPRIS, Edit Track and the playlist.
// Read with TagLib (through the reader module of Id3v2Reader.h, so that a
// start does not load it), field by field: the ID3v2 tag wins where it has
// the field, the ID3v1 tag fills the rest. Texts are UTF-8.

#include <cstdint>
#include <string>

struct STrackDescription {
    std::string title; // empty when no tag has one
    std::string artist;
    std::string album;
    std::string genre;
    std::string comment;
    int trackNumber = 0;        // 0: none
    int year = 0;               // 0: none
    std::int64_t lengthMs = -1; // -1: not known
    std::string pictureMime;    // the embedded front picture (or the first one), empty when none
    std::string picture;        // its bytes; only read when asked for
    bool hasId3v1 = false;
    bool hasId3v2 = false;
    bool readable = false; // false: not a regular file, or it could not be read
};

// Reads the tags of path. Blocks on the disk; safe on any thread. Only what
// OpenTrackFile accepts is read. withPicture also reads the embedded picture.
STrackDescription DescribeTrack(const std::string &path, bool withPicture = false);

// The ID3v2 tag alone, for reports that tell the two tags apart: no ID3v1
// field fills in (hasId3v1 still says whether the file has that tag).
STrackDescription DescribeId3v2(const std::string &path, bool withPicture = false);

// The text an entry is shown by: "Artist - Title", the title alone when there
// is no artist, and the file's name without its folder and ".mp3" when there
// is no title.
std::string EntryText(const STrackDescription &description, const std::string &path);

// The title a track is shown by (the scrolling title, MPRIS): its title, else
// the file's name without its folder and ".mp3".
std::string TrackTitle(const STrackDescription &description, const std::string &path);
