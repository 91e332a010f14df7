#pragma once

#include <cstdint>

// What the panel shows, decoded from the commands 0xC1 to 0xC8 and their data bytes. Plain value;
// used by the controller simulator and by the panel driver's display.
struct PanelState {
    std::uint8_t playerState = 0; // 0xC1: 3 at the player's start, 1 while it runs, 0 or 1 at its end
    std::uint8_t displayOn = 0;   // 0xC2
    std::uint8_t indicators = 0;  // 0xC5: the indicator byte (bits below)
    std::uint8_t seconds = 0;     // 0xC6
    std::uint8_t minutes = 0;     // 0xC7
    std::uint8_t trackLow = 0;    // 0xC3
    std::uint8_t trackHigh = 0;   // 0xC4
    std::uint8_t goodbye = 0;     // 0xC8 received since the last 0xC1 with 3
    unsigned commandCount = 0;    // panel commands applied

    static constexpr std::uint8_t kRepeatAll = 0x01;
    static constexpr std::uint8_t kRepeatOne = 0x02;
    static constexpr std::uint8_t kStopped = 0x04;
    static constexpr std::uint8_t kPaused = 0x08;
    static constexpr std::uint8_t kPlaying = 0x10;
    static constexpr std::uint8_t kShuffle = 0x20;
    static constexpr std::uint8_t kBlink = 0x40;

    unsigned TrackNumber() const { return trackHigh * 256u + trackLow; }

    // Applies one panel command with its data byte. Returns false, changing nothing, for a byte that is
    // not a panel command.
    bool Apply(std::uint8_t command, std::uint8_t data);
};
