/*
 * Packs panel messages into bytes and takes them out again. Requests and answers share one layout,
 * so the public functions only choose what the first word means and, when decoding, which body
 * limit applies. No state is kept between calls.
 */
#include "platform/device/PanelProtocol.h"

namespace
{

// Lowest byte first: 0x222034 goes out as 34 20 22 00.
void PutU32(std::vector<std::uint8_t> &out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The caller must have checked that four bytes exist from at onwards.
std::uint32_t GetU32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::vector<std::uint8_t> Encode(std::uint32_t first, std::span<const std::uint8_t> body)
{
    std::vector<std::uint8_t> out;
    out.reserve(kPanelHeaderSize + body.size());
    PutU32(out, first);
    PutU32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Splits off the header and body; returns the status, the first word and the body.
PanelDecode Decode(std::span<const std::uint8_t> bytes, std::size_t limit, std::uint32_t &first,
                   std::vector<std::uint8_t> &body, std::size_t &consumed)
{
    if (bytes.size() < kPanelHeaderSize)
        return PanelDecode::Incomplete;
    const std::uint32_t length = GetU32(bytes, 4);
    // Checked before waiting for the body, so a length of 65 against a limit of 64 is refused from
    // the header alone.
    if (length > limit)
        return PanelDecode::Malformed;
    // The header is known to be present, so the subtraction cannot wrap. Ten bytes with a length
    // of 3 leave 2, which is Incomplete.
    if (bytes.size() - kPanelHeaderSize < length)
        return PanelDecode::Incomplete;
    // The outputs are written only from here on, so any other status leaves them as the caller set
    // them.
    first = GetU32(bytes, 0);
    body.assign(bytes.begin() + kPanelHeaderSize, bytes.begin() + kPanelHeaderSize + length);
    consumed = kPanelHeaderSize + length;
    return PanelDecode::Complete;
}

} // namespace

std::vector<std::uint8_t> EncodePanelRequest(std::uint32_t code, std::span<const std::uint8_t> input)
{
    return Encode(code, input);
}

std::vector<std::uint8_t> EncodePanelAnswer(std::uint32_t result, std::span<const std::uint8_t> output)
{
    return Encode(result, output);
}

PanelParse<PanelRequest> DecodePanelRequest(std::span<const std::uint8_t> bytes)
{
    PanelParse<PanelRequest> parse;
    parse.status = Decode(bytes, kPanelMaxInput, parse.message.code, parse.message.input, parse.consumed);
    return parse;
}

PanelParse<PanelAnswer> DecodePanelAnswer(std::span<const std::uint8_t> bytes)
{
    PanelParse<PanelAnswer> parse;
    parse.status = Decode(bytes, kPanelMaxOutput, parse.message.result, parse.message.output, parse.consumed);
    return parse;
}
