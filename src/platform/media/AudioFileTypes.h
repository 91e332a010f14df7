#pragma once
// The kinds of audio file the player takes, in one place: the names a folder walk, a drop and the file dialog
// pick files by, the MIME types the desktop and MPRIS are told, and a look at a file's first bytes that says
// which container it holds. Names only choose what is offered; whether a file plays is the decoders' choice,
// by its content (DecoderRegistry.h).
//
// Plain data and pure functions, but AudioContentOf, which reads a file's first bytes. Any thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct SAudioFileType {
    const char *name;                     // "FLAC", as the file dialog names it
    std::vector<const char *> extensions; // without the dot, lower case: "flac"
    std::vector<const char *> mimeTypes;  // the first is the type's own name, the rest its aliases
};

// MP3 first, then the others in the order the file dialog offers them.
const std::vector<SAudioFileType> &AudioFileTypes();

// True when the name ends in one of the extensions above, in any letter case ("Song.FLAC"); a name that is
// only an extension (".flac") is no audio file's.
bool IsAudioFileName(std::string_view path);

// "*.mp3 *.flac *.ogg ...": every extension as a file dialog's pattern.
std::string AudioFilePatterns();

// The file dialog's filters: "Audio files (*.mp3 *.flac ...)" first, then one per type ("FLAC files
// (*.flac)").
std::vector<std::string> AudioFileFilters();

// Every MIME type of the table, in its order, and the playlist types after them.
std::vector<std::string> AudioMimeTypes();
inline constexpr const char *kPlaylistMimeTypes[] = {"audio/x-mpegurl", "audio/mpegurl",
                                                     "application/vnd.apple.mpegurl"};

// What a file's first bytes (after a leading ID3v2 tag) say it holds, by the containers' own marks. MPEG
// audio has no reliable mark: a file that is none of the others is Unknown, and may be MPEG.
enum class EAudioContent { Unknown, Flac, OggVorbis, OggOpus, OggOther, Wav, Aiff, Mp4 };

// head: the bytes from the start of the content on (at least 64 when the file has them).
EAudioContent SniffAudioContent(const unsigned char *head, std::size_t size);
// The same for the file at path (only what OpenTrackFile accepts is read); Unknown when it cannot be read.
EAudioContent AudioContentOf(const std::string &path);
// The same for a file open as fd, read where it stands without moving its offset; fd stays open.
EAudioContent AudioContentOfFile(int fd);

// "FLAC", "Ogg Vorbis", "Ogg Opus", "Ogg", "WAV", "AIFF", "MP4"; empty for Unknown.
const char *AudioContentName(EAudioContent content);
