#pragma once

// The panel device's wire format, as pure functions over bytes.
//
// A request is the 32-bit control code, the 32-bit input length and the input bytes; an answer is the
// 32-bit result (0 = success), the 32-bit output length and the output bytes. Little-endian throughout.
// The result numbers follow the Windows error codes a driver call would have given.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The five control codes (device type 0x22, buffered, any access).
inline constexpr std::uint32_t kPanelStatusRead = 0x222034;   // in: none; out: the status byte
inline constexpr std::uint32_t kPanelCommandWrite = 0x22204C; // in: 32-bit command; out: none
inline constexpr std::uint32_t kPanelDataWrite = 0x222050;    // in: the data byte; out: none
inline constexpr std::uint32_t kPanelKeyRead = 0x222018;      // in: 16-bit port; out: the byte read
inline constexpr std::uint32_t kPanelKeyClear = 0x22201C;     // in: one byte 0; out: none

inline constexpr std::uint32_t kPanelResultSuccess = 0;
inline constexpr std::uint32_t kPanelResultInvalidFunction = 1;   // unknown control code
inline constexpr std::uint32_t kPanelResultAccessDenied = 5;      // a port, command or data write not allowed
inline constexpr std::uint32_t kPanelResultInvalidData = 13;      // malformed request (truncated, oversized)
inline constexpr std::uint32_t kPanelResultGenFailure = 31;       // the device failed
inline constexpr std::uint32_t kPanelResultInvalidParameter = 87; // wrong input length or value

inline constexpr std::size_t kPanelHeaderSize = 8;
// Longest input and output accepted; the panel's calls carry at most four bytes.
inline constexpr std::size_t kPanelMaxInput = 64;
inline constexpr std::size_t kPanelMaxOutput = 64;

struct PanelRequest {
    std::uint32_t code = 0;
    std::vector<std::uint8_t> input;
    bool operator==(const PanelRequest &) const = default;
};

struct PanelAnswer {
    std::uint32_t result = kPanelResultSuccess;
    std::vector<std::uint8_t> output;
    bool operator==(const PanelAnswer &) const = default;
};

enum class PanelDecode {
    Complete,   // one message decoded; `consumed` bytes of the input were used
    Incomplete, // more bytes are needed
    Malformed,  // the declared length is beyond the limit: the stream cannot be trusted
};

template <typename Message> struct PanelParse {
    PanelDecode status = PanelDecode::Incomplete;
    Message message;
    std::size_t consumed = 0;
};

std::vector<std::uint8_t> EncodePanelRequest(std::uint32_t code, std::span<const std::uint8_t> input);
std::vector<std::uint8_t> EncodePanelAnswer(std::uint32_t result, std::span<const std::uint8_t> output);

// Decodes the first message at the start of bytes.
PanelParse<PanelRequest> DecodePanelRequest(std::span<const std::uint8_t> bytes);
PanelParse<PanelAnswer> DecodePanelAnswer(std::span<const std::uint8_t> bytes);
