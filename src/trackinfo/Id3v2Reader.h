#pragma once
// The tag reader lives in a module of its own, kestrofon-id3v2.so, which
// links TagLib: the player loads it (and TagLib) the first time it needs a
// tag, not at every start. It has two entry points: the ID3v2 title alone,
// and the whole description of a file of any format the player takes
// (DescribeTrack): MPEG with its ID3v2 tag, FLAC, Ogg Vorbis and Opus with
// their Vorbis comments, WAV and AIFF with their ID3v2 or INFO chunks, MP4
// with its item list.

#include <cstddef>
#include <cstdint>

// Copies the ID3v2 title of the file open as fd, as UTF-8, into buffer (at
// most size - 1 bytes and a terminating zero; nothing when size is 0). Returns
// the title's whole length in bytes: 0 when the file has none or cannot be
// read. Takes the descriptor over and closes it, whatever happens. The caller
// opens the file, so that only what it has checked is read.
extern "C" using Id3v2TitleReader = std::size_t(int fd, char *buffer, std::size_t size);

inline constexpr const char kId3v2ModuleName[] = "kestrofon-id3v2.so";
inline constexpr const char kId3v2TitleSymbol[] = "KestrofonId3v2TitleFd";

// The fields the module reads for a track description, in plain C terms so
// that nothing the module allocates is owned across the boundary: texts and
// the picture are handed, as UTF-8 or as bytes, to put(), which copies them
// before it returns (they are gone after). put() must not throw.
extern "C" {
enum EId3v2Field : int {
    kId3v2Title = 1,
    kId3v2Artist,
    kId3v2Album,
    kId3v2Genre,
    kId3v2PictureMime,
    kId3v2Picture,
    kId3v2Comment,
    kId3v2Codec,   // the format's own name of its coding: "FLAC", "Vorbis", "Opus", "PCM", "AAC", ...
    kId3v2TagKind, // the tag the texts came from, where it is no MPEG file's ID3v2 tag: "Vorbis comment", ...
};

// What the caller found the content to be (EAudioContent of AudioFileTypes.h), which chooses the reader.
enum EId3v2Content : int {
    kContentMpeg = 0, // EAudioContent::Unknown: whatever no container mark claims is read as MPEG
    kContentFlac,
    kContentOggVorbis,
    kContentOggOpus,
    kContentOggOther,
    kContentWav,
    kContentAiff,
    kContentMp4,
};

// A ReplayGain value as the module read it: gain in dB (Opus's R128 gains made relative to ReplayGain's
// reference, as players compare them), peak as a fraction of full scale (0: not given).
struct SId3v2Gain {
    int present = 0;
    double gainDb = 0.0;
    double peak = 0.0;
};

struct SId3v2Description {
    // Set by the caller.
    void *context = nullptr;
    void (*put)(void *context, int field, const char *bytes, std::size_t size) = nullptr;
    int withPicture = 0;
    std::size_t pictureLimit = 0; // a picture larger than this is passed over
    int content = kContentMpeg;
    // Filled by the module; left as they are when it has nothing to say.
    int hasId3v2 = 0;
    int trackNumber = 0;
    int year = 0;
    std::int64_t lengthMs = -1;
    // The audio's properties; 0 where the format does not say (bits of a lossy coding).
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    int bitrateKbps = 0; // the average
    // The gains the tags of other formats than MPEG state (MPEG's are the media service's to read).
    SId3v2Gain trackGain;
    SId3v2Gain albumGain;
};

// Reads the tags and the audio properties of the file open as fd into out,
// by the reader that out->content names. Returns 1 when the file could be
// read as audio of that format (with or without a tag), else 0. Takes the
// descriptor over and closes it, whatever happens.
using Id3v2Describer = int(int fd, SId3v2Description *out);
}

inline constexpr const char kId3v2DescribeSymbol[] = "KestrofonId3v2DescribeFd";
