#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class CMp3File;
struct STrackDescription;

// The track-information fields that the player window keeps for its current
// track: the tag's texts (bytes as stored), the genre as an item of the genre
// list (0 = the empty item, n + 1 = genre n), the mean bitrate and the frame
// report (lines ended by CR LF). LoadTrackInfo overwrites them; on a file that
// cannot be opened it keeps m_infoBitrate and m_infoGenreItem of the previous
// track, so one instance should live as long as the player window.
struct CTrackInfo {
    std::int32_t m_infoBitrate = 0;   // kbit/s, 0 when the file holds no frame
    std::int32_t m_infoGenreItem = 0; // 0..148
    std::string m_infoReport;
    // The report's facts as a person says them, lines ended by LF: "Length:
    // 3:25", "MPEG 1 Layer III, 128 kbps, 44100 Hz", "Joint stereo", ...;
    // empty when the file could not be read.
    std::string m_infoSummary;
    std::string m_infoYear;
    std::string m_infoComment;
    std::string m_infoTrack; // decimal, "0" when none
    std::string m_infoAlbum;
    std::string m_infoArtist;
    std::string m_infoTitle;
};

// Reads path once (frame walk and ID3v1 tag, see CMp3File) and fills info,
// the previous track's fields. A file that holds another format than MPEG
// (FLAC, Ogg, WAV, AIFF, MP4: by its first bytes, not its name) is described
// instead, as FillFormatInfo. Blocks while the whole file is read, which for
// a local file is about as long as reading it once; call it on the thread
// that owns info. Failures are not reported: they show in the report. stop
// as in CMp3File::Read.
void LoadTrackInfo(const std::string &path, CTrackInfo &info, const std::atomic<bool> *stop = nullptr);

// Fills info from a file already read: ok is what file.Read(path) returned.
// LoadTrackInfo is this after a fresh CMp3File's Read; callers that also need
// the file's own numbers use it to walk the file only once.
void FillTrackInfo(const CMp3File &file, bool ok, const std::string &path, CTrackInfo &info);

// The summary above of a file read.
std::string FrameSummary(const CMp3File &file);

// Fills info for a file of another format than MPEG from its description:
// the tag's texts (UTF-8), the genre's item where the list has it, the
// average bitrate, and a report of the format's own facts in place of the
// frame report ("--- FLAC information ---", codec, length, sample rate, bits,
// channels, bitrate, the kind of tag). A description that could not be read
// gives the error line, as an unreadable MPEG file does.
void FillFormatInfo(const STrackDescription &description, const std::string &path, CTrackInfo &info);
// Its summary: "Length: 0:02", "FLAC, 16 bit, 44100 Hz, stereo", ...
std::string FormatSummary(const STrackDescription &description);

// "%d:%02d" of minutes and seconds: 205 gives "3:25", 0 gives "0:00".
std::string FormatMinSec(int seconds);
