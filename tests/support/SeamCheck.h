#pragma once
// Measures joins in recorded sound (interleaved signed 16-bit frames): the largest step between two
// neighbouring samples, silent stretches, and where the sound starts and ends. For the gapless tests and the
// benchmark of the seam.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace seam
{

using Samples = std::vector<std::int16_t>;

inline std::size_t Frames(const Samples &s, unsigned channels)
{
    return channels == 0 ? 0 : s.size() / channels;
}

// The largest |s[i + 1] - s[i]| of any channel over frames [from, to).
inline int MaxStep(const Samples &s, unsigned channels, std::size_t from, std::size_t to)
{
    to = std::min(to, Frames(s, channels));
    int largest = 0;
    for (std::size_t f = from; f + 1 < to; ++f)
        for (unsigned c = 0; c < channels; ++c)
            largest = std::max(largest, std::abs(s[(f + 1) * channels + c] - s[f * channels + c]));
    return largest;
}

inline bool Loud(const Samples &s, unsigned channels, std::size_t frame, int threshold)
{
    for (unsigned c = 0; c < channels; ++c)
        if (std::abs(static_cast<int>(s[frame * channels + c])) > threshold)
            return true;
    return false;
}

// The first and one past the last frame louder than threshold; first == last when all is quiet.
inline std::size_t FirstLoud(const Samples &s, unsigned channels, int threshold)
{
    const std::size_t n = Frames(s, channels);
    for (std::size_t f = 0; f < n; ++f)
        if (Loud(s, channels, f, threshold))
            return f;
    return n;
}
inline std::size_t EndOfLoud(const Samples &s, unsigned channels, int threshold)
{
    for (std::size_t f = Frames(s, channels); f > 0; --f)
        if (Loud(s, channels, f - 1, threshold))
            return f;
    return 0;
}

// The longest run of frames within [from, to) whose samples all lie within +-threshold.
inline std::size_t LongestQuiet(const Samples &s, unsigned channels, int threshold, std::size_t from, std::size_t to)
{
    to = std::min(to, Frames(s, channels));
    std::size_t longest = 0, run = 0;
    for (std::size_t f = from; f < to; ++f) {
        run = Loud(s, channels, f, threshold) ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

// The largest difference between recorded frames from offset on and the reference, over the reference's
// length; -1 when the recording is too short.
inline int MaxDifference(const Samples &recorded, const Samples &reference, unsigned channels, std::size_t offset)
{
    if ((offset * channels) + reference.size() > recorded.size())
        return -1;
    int largest = 0;
    for (std::size_t i = 0; i < reference.size(); ++i)
        largest = std::max(largest, std::abs(recorded[offset * channels + i] - reference[i]));
    return largest;
}

} // namespace seam
