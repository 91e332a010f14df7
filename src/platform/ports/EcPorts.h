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

// Status byte bits.
inline constexpr std::uint8_t kEcOutputFull = 0x01; // the controller holds a byte for the host
inline constexpr std::uint8_t kEcInputFull = 0x02;  // the controller has not yet taken the last byte written

// The panel commands; each takes one data byte.
inline constexpr std::uint8_t kPanelCommandFirst = 0xC1;
inline constexpr std::uint8_t kPanelCommandLast = 0xC8;

// Data value that means "no data byte": such a command is sent alone.
inline constexpr std::uint8_t kNoData = 0xFF;
