#pragma once

#include <cstdint>

// Plain data exchanged with a mixer layer. Values, bounds and ids are unsigned 32-bit numbers in the mixer's own
// terms; nothing here is scaled.

// A wave output format in the classic PCM terms (format tag 1 = integer PCM).
struct WaveFormat {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
};

inline constexpr std::uint16_t kWaveFormatPcm = 1;

// One line of a mixer, e.g. the speakers destination.
struct MixerLineInfo {
    std::uint32_t lineId = 0;
    std::uint32_t channels = 0;
    std::uint32_t controls = 0;
};

// One control of a line.
struct MixerControlInfo {
    std::uint32_t controlId = 0;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    std::uint32_t items = 0; // list controls: the number of items
    std::uint32_t minimum = 0;
    std::uint32_t maximum = 0;
    std::uint32_t steps = 0;
};

// Control types.
inline constexpr std::uint32_t kMixerControlVolume = 1;
inline constexpr std::uint32_t kMixerControlMute = 2;
// List controls, whose values are one flag per item (1 = selected).
inline constexpr std::uint32_t kMixerControlSingleSelect = 3;
inline constexpr std::uint32_t kMixerControlMux = 4;
inline constexpr std::uint32_t kMixerControlMultipleSelect = 5;
inline constexpr std::uint32_t kMixerControlMixer = 6;

// Control flags.
inline constexpr std::uint32_t kMixerControlUniform = 0x1;  // one value serves every channel
inline constexpr std::uint32_t kMixerControlMultiple = 0x2; // one value per item (list controls)
inline constexpr std::uint32_t kMixerControlDisabled = 0x80000000;
