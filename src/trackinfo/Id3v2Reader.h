#pragma once
// The ID3v2 title reader lives in a module of its own, kestrofon-id3v2.so,
// which links TagLib: the player loads it (and TagLib) the first time it
// needs an ID3v2 tag, not at every start. It has two entry points: the title
// alone, and the whole description (DescribeTrack).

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
};

struct SId3v2Description {
    // Set by the caller.
    void *context = nullptr;
    void (*put)(void *context, int field, const char *bytes, std::size_t size) = nullptr;
    int withPicture = 0;
    std::size_t pictureLimit = 0; // a picture larger than this is passed over
    // Filled by the module; left as they are when it has nothing to say.
    int hasId3v2 = 0;
    int trackNumber = 0;
    int year = 0;
    std::int64_t lengthMs = -1;
};

// Reads the ID3v2 tag and the audio properties of the file open as fd into
// out. Returns 1 when the file could be read as MPEG audio (with or without a
// tag), else 0. Takes the descriptor over and closes it, whatever happens.
using Id3v2Describer = int(int fd, SId3v2Description *out);
}

inline constexpr const char kId3v2DescribeSymbol[] = "KestrofonId3v2DescribeFd";
