#pragma once

#include "platform/media/ReplayGain.h"

#include <cstddef>
#include <cstdint>

// One open audio stream, decoded to signed 16-bit native-endian interleaved frames at its own rate and channel
// count (1 or 2: what the outputs take). Opened through the registry (DecoderRegistry.h) over an IByteInput,
// which the decoder owns from then on.
//
// Not thread-safe: one thread at a time. The playback device takes the decoder from the thread that opened it
// and uses it on its own thread from then on; the service sets a continuation's gain before handing it over.
// Seek and Read may block on the input's I/O; the rest never does. Nothing throws but std::bad_alloc.
class IDecoder
{
  public:
    // LengthFrames() of a stream whose end is known only once it is reached (a stream that cannot be scanned).
    static constexpr std::int64_t kUnknownLength = -1;

    virtual ~IDecoder() = default;

    // A short name for reports: "MPEG", ...; the registry's name for the decoder.
    virtual const char *CodecName() const = 0;
    virtual unsigned Rate() const = 0;
    virtual unsigned Channels() const = 0;
    // In sample frames, exact as far as the decoder can tell at the open, or kUnknownLength.
    virtual std::int64_t LengthFrames() const = 0;

    // The stream's ReplayGain, read at the open, and the stage that Read applies to what it decodes (none
    // until set).
    virtual const SReplayGainTags &GainTags() const = 0;
    virtual void SetGain(const SGainStage &stage) = 0;

    // Moves decoding to frame, exactly (0 <= frame <= the length when it is known). Returns false when the stream
    // cannot be sought there: the frame is out of range, the input cannot seek, or a read failed. A stream that
    // cannot seek still succeeds for the frame that it is at, so that a play from the start needs no seek.
    virtual bool Seek(std::int64_t frame) = 0;
    // Decodes up to maxFrames frames into dest (room for maxFrames * Channels() samples), with the gain stage
    // applied. Returns the number of frames (> 0), 0 at the end of the stream, negative when it can no longer
    // be decoded.
    virtual long Read(std::int16_t *dest, std::size_t maxFrames) = 0;
};
