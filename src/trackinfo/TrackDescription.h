#pragma once
// What a track says about itself, for everything that shows a track: the
// scrolling title, the window titles, MPRIS, Edit Track and the playlist.
// Read with TagLib (through the reader module of Id3v2Reader.h, so that a
// start does not load it). An MPEG file's fields come from its tags field by
// field: the ID3v2 tag wins where it has the field, the ID3v1 tag fills the
// rest. Another format's come from its own tag (a FLAC or Ogg file's Vorbis
// comment, an MP4 file's items, a WAV or AIFF file's ID3v2 chunk or INFO
// list), chosen by what the file holds, not by its name. Texts are UTF-8.

#include "platform/media/ReplayGain.h"

#include <cstdint>
#include <string>

// The audio of a file of another format than MPEG, as its headers state it (MPEG's is the frame report's).
struct SAudioProperties {
    std::string codec;  // "FLAC", "Vorbis", "Opus", "PCM", "AAC", ...; empty when not read
    int sampleRate = 0; // Hz
    int channels = 0;
    int bitsPerSample = 0; // 0 for a lossy coding
    int bitrateKbps = 0;   // the average
};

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
    // What the file holds when it is no MPEG file, by its container's marks: "FLAC", "Ogg Vorbis", "Ogg
    // Opus", "Ogg", "WAV", "AIFF", "MP4"; empty for MPEG (or what may be).
    std::string format;
    std::string tagKind;         // the tag its fields came from, for such a file: "Vorbis comment", "MP4", "ID3v2", ...
    SAudioProperties properties; // such a file's
    SReplayGainTags gain;        // the gains its tags state (an MPEG file's are the media service's to read)
};

// Reads the tags of path. Blocks on the disk; safe on any thread. Only what
// OpenTrackFile accepts is read. withPicture also reads the embedded picture.
STrackDescription DescribeTrack(const std::string &path, bool withPicture = false);

// The ID3v2 tag alone, for reports that tell the two tags apart: no ID3v1
// field fills in (hasId3v1 still says whether the file has that tag).
STrackDescription DescribeId3v2(const std::string &path, bool withPicture = false);

// The text an entry is shown by: "Artist - Title", the title alone when there
// is no artist, and the file's name without its folder and extension when
// there is no title.
std::string EntryText(const STrackDescription &description, const std::string &path);

// The title a track is shown by (the scrolling title, MPRIS): its title, else
// the file's name without its folder and extension.
std::string TrackTitle(const STrackDescription &description, const std::string &path);
