#pragma once
// The timing of one track of an MP4 file as its boxes state it: the sample table's total duration and the edit
// list. FFmpeg reads the same boxes, but takes the edit's duration as the length, and that duration is counted in
// the movie's time scale, often milliseconds: a 44.1 kHz track's end is then known to 44 frames only. The sample
// table's total is exact where the encoder wrote its last packet's real duration, as FFmpeg's muxer does, and
// where it agrees with the edit to within one tick of the movie's time scale, it gives the length.
//
// A parser over bytes that trusts nothing in them; nothing throws but std::bad_alloc.

#include "platform/media/IByteInput.h"

#include <cstddef>
#include <cstdint>
#include <optional>

struct SMp4Timing {
    std::int64_t mediaTimescale = 0; // units per second of the track's time stamps
    std::int64_t movieTimescale = 0; // units of the edit list's durations
    std::int64_t sampleTotal = 0;    // the sample table's total duration, in media units
    // The one edit that plays media (an empty edit before it, which only delays, is passed over); where there is
    // none or more than one, editStart is -1.
    std::int64_t editStart = -1;   // media units
    std::int64_t editDuration = 0; // movie units; 0: to the end

    // The track's length in media units after its start, by the rule above; nullopt where the boxes do not settle it.
    std::optional<std::int64_t> ExactLength() const;
};

// The timing of the track with the id given, from the 'moov' box of a whole MP4 file in memory (bytes from
// its start) or read through input (which must seek; its position is left where it was). nullopt where the
// boxes are missing, damaged or larger than makes sense.
std::optional<SMp4Timing> ParseMp4Timing(const unsigned char *moov, std::size_t size, std::uint32_t trackId);
std::optional<SMp4Timing> ReadMp4Timing(IByteInput &input, std::uint32_t trackId);
