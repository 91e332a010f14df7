#pragma once

#include <cstdint>

// The panel key flags read last, 0 when none: written by CPanelLink's key reads, cleared by every timer
// tick after use, tested by the key dispatch. Window thread only.
extern std::uint8_t PanelKeyFlags;

// One bit per key of the notebook's audio panel.
inline constexpr std::uint8_t kPanelKeyMode = 0x01;
inline constexpr std::uint8_t kPanelKeyPlay = 0x02; // play/pause
inline constexpr std::uint8_t kPanelKeyNext = 0x04;
inline constexpr std::uint8_t kPanelKeyPrevious = 0x08;
inline constexpr std::uint8_t kPanelKeyStop = 0x10;
