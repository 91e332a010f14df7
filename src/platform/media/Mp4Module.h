#pragma once
// AAC in MP4 is decoded by FFmpeg in a module of its own, kestrofon-ffmpeg.so, which the player loads the first
// time it meets such a file: the player and its package run without FFmpeg, and a second package adds the
// module. This header is what both sides agree on. They are built together and the module's package asks for
// the player's exact version, so C++ types may cross; the entry point's name carries a number that changes
// whenever they do.
//
// The decoder in the module knows nothing of gain: CMp4Stream (Mp4Stream.h), on the player's side, reads the
// gain tags through Tag() and applies the stage to what Read gives.

#include "platform/media/IByteInput.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// One open MP4 audio track, decoded to signed 16-bit interleaved frames: IDecoder's contract (its threading,
// Seek and Read), less the gain.
class IMp4Audio
{
  public:
    virtual ~IMp4Audio() = default;
    virtual unsigned Rate() const = 0;
    virtual unsigned Channels() const = 0; // 1 or 2: more are mixed down to 2
    virtual std::int64_t LengthFrames() const = 0;
    // A text item of the file's metadata by its name (the freeform "----:com.apple.iTunes:NAME" items by NAME),
    // any case; null when there is none. Valid until the object goes.
    virtual const char *Tag(const char *name) const = 0;
    virtual bool Seek(std::int64_t frame) = 0;
    virtual long Read(std::int16_t *dest, std::size_t maxFrames) = 0;
};

// Opens the first AAC track of the MP4 file that input holds (at its start). The input stays the caller's and
// must outlive audio. Returns kMediaOk, kMediaErrNotMpegAudio (not MP4, no AAC track, or one that cannot be
// decoded), kMediaErrResources, or kMediaErrRead once cancel (may be null; looked at before each read of the
// open, not kept) is set. On success *audio is the caller's, to delete.
extern "C" using Mp4AudioOpener = int(IByteInput * input, const std::atomic<bool> *cancel, IMp4Audio **audio);

inline constexpr const char kMp4ModuleName[] = "kestrofon-ffmpeg.so";
inline constexpr const char kMp4OpenSymbol[] = "KestrofonMp4OpenV1";
