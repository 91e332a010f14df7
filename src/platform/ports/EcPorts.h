#pragma once

#include <cstdint>

// The notebook's embedded controller as the panel link sees it: the ACPI-style controller interface at
// 0x66 (status on read, command on write) and 0x62 (data), and the key flag register at 0x040F, or at
// 0x0C12 on models where 0x040F reads as all ones.
inline constexpr std::uint16_t kEcStatusPort = 0x66;
inline constexpr std::uint16_t kEcCommandPort = 0x66;
inline constexpr std::uint16_t kEcDataPort = 0x62;
inline constexpr std::uint16_t kKeyFlagPort = 0x040F;
inline constexpr std::uint16_t kKeyFlagPortAlt = 0x0C12;

// The key flag register's bits, one per key of the panel; the controller sets them and the host clears them.
inline constexpr std::uint8_t kPanelKeyMode = 0x01;
inline constexpr std::uint8_t kPanelKeyPlay = 0x02; // play/pause
inline constexpr std::uint8_t kPanelKeyNext = 0x04;
inline constexpr std::uint8_t kPanelKeyPrevious = 0x08;
inline constexpr std::uint8_t kPanelKeyStop = 0x10;

// Status byte bits.
inline constexpr std::uint8_t kEcOutputFull = 0x01; // the controller holds a byte for the host
inline constexpr std::uint8_t kEcInputFull = 0x02;  // the controller has not yet taken the last byte written

// The panel commands; each takes one data byte.
enum EPanelCommand : std::uint8_t {
    kPanelPlayerState = 0xC1, // 3 at the player's start, 1 while it runs, 0 or 1 at its end
    kPanelDisplay = 0xC2,     // 1: the display on
    kPanelTrackLow = 0xC3,    // the track number's low byte
    kPanelTrackHigh = 0xC4,   // and its high byte
    kPanelIndicators = 0xC5,  // the indicator byte
    kPanelSeconds = 0xC6,     // the elapsed time
    kPanelMinutes = 0xC7,
    kPanelGoodbye = 0xC8,     // the player ends
};
inline constexpr std::uint8_t kPanelCommandFirst = kPanelPlayerState;
inline constexpr std::uint8_t kPanelCommandLast = kPanelGoodbye;

// Data value that means "no data byte": such a command is sent alone.
inline constexpr std::uint8_t kNoData = 0xFF;
