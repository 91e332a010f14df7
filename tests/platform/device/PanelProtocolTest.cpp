/*
 * Checks the byte framing that carries panel requests and answers over a stream. Both directions
 * use an eight-byte header, a 32-bit code or result and a 32-bit body length, followed by the
 * body. The decoders take a buffer that may hold less or more than one message and report a
 * status, the message and the number of bytes used, so a caller can drop those bytes and decode
 * again.
 */
#include "platform/device/PanelProtocol.h"
#include "platform/ports/EcPorts.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using Bytes = std::vector<std::uint8_t>;

TEST(PanelProtocol, EncodesLittleEndianHeaderThenBody)
{
    struct Case {
        std::uint32_t first;
        Bytes body;
        Bytes wire;
    };
    // For 0x222018 with two input bytes the wire is 18 20 22 00, then length 02 00 00 00, then the
    // two bytes as they are.
    const Case cases[] = {
        {0x222034, {}, {0x34, 0x20, 0x22, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {0x22204C,
         {kPanelIndicators, 0, 0, 0},
         {0x4C, 0x20, 0x22, 0x00, 0x04, 0x00, 0x00, 0x00, kPanelIndicators, 0x00, 0x00, 0x00}},
        {0x222018, {0x0F, 0x04}, {0x18, 0x20, 0x22, 0x00, 0x02, 0x00, 0x00, 0x00, 0x0F, 0x04}},
        {0xDEADBEEF, {0xFF}, {0xEF, 0xBE, 0xAD, 0xDE, 0x01, 0x00, 0x00, 0x00, 0xFF}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(EncodePanelRequest(c.first, c.body), c.wire);
        EXPECT_EQ(EncodePanelAnswer(c.first, c.body), c.wire); // the same framing both ways
    }
}

TEST(PanelProtocol, DecodesRequestsOverCutsAndLimits)
{
    struct Case {
        const char *name;
        Bytes wire;
        PanelDecode status;
        PanelRequest request;
        std::size_t consumed;
    };
    const Bytes status = EncodePanelRequest(kPanelStatusRead, {});
    Bytes twoRequests = EncodePanelRequest(kPanelDataWrite, Bytes{0x44});
    twoRequests.insert(twoRequests.end(), status.begin(), status.end());
    Bytes atLimit = EncodePanelRequest(7, Bytes(kPanelMaxInput, 0xAB));
    // The length here is 0x41, or 65, with no body behind it. An oversized length must be refused
    // from the header alone; waiting for the body would report Incomplete instead.
    Bytes overLimit = {0x34, 0x20, 0x22, 0x00, 0x41, 0x00, 0x00, 0x00};
    Bytes huge = {0x34, 0x20, 0x22, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};

    const Case cases[] = {
        {"empty", {}, PanelDecode::Incomplete, {}, 0},
        {"header cut", {0x34, 0x20, 0x22, 0x00, 0x00, 0x00, 0x00}, PanelDecode::Incomplete, {}, 0},
        {"body cut",
         {0x4C, 0x20, 0x22, 0x00, 0x04, 0x00, 0x00, 0x00, kPanelIndicators, 0x00},
         PanelDecode::Incomplete,
         {},
         0},
        {"no input", status, PanelDecode::Complete, {kPanelStatusRead, {}}, 8},
        {"first of two", twoRequests, PanelDecode::Complete, {kPanelDataWrite, {0x44}}, 9},
        {"at the limit", atLimit, PanelDecode::Complete, {7, Bytes(kPanelMaxInput, 0xAB)}, 8 + kPanelMaxInput},
        {"over the limit", overLimit, PanelDecode::Malformed, {}, 0},
        {"huge length, no body", huge, PanelDecode::Malformed, {}, 0},
    };
    for (const Case &c : cases) {
        const PanelParse<PanelRequest> parse = DecodePanelRequest(c.wire);
        EXPECT_EQ(parse.status, c.status) << c.name;
        // The message and byte count are compared for complete messages only; the empty values in
        // the other cases are fillers.
        if (c.status == PanelDecode::Complete) {
            EXPECT_EQ(parse.message, c.request) << c.name;
            EXPECT_EQ(parse.consumed, c.consumed) << c.name;
        }
    }
}

TEST(PanelProtocol, AnswersRoundTripAndKeepTheirLimit)
{
    const PanelAnswer answers[] = {{0, {}}, {0, {0x02}}, {5, {}}, {87, {}}, {0, Bytes(kPanelMaxOutput, 1)}};
    for (const PanelAnswer &answer : answers) {
        const Bytes wire = EncodePanelAnswer(answer.result, answer.output);
        const PanelParse<PanelAnswer> parse = DecodePanelAnswer(wire);
        ASSERT_EQ(parse.status, PanelDecode::Complete);
        EXPECT_EQ(parse.message, answer);
        EXPECT_EQ(parse.consumed, wire.size());
        // One byte short must read as Incomplete. For an answer without output this cuts into the
        // header, leaving 7 of its 8 bytes.
        EXPECT_EQ(DecodePanelAnswer(Bytes(wire.begin(), wire.end() - 1)).status, PanelDecode::Incomplete);
    }
    // The encoder does not enforce the limit, so the decoder has to.
    EXPECT_EQ(DecodePanelAnswer(EncodePanelAnswer(0, Bytes(kPanelMaxOutput + 1, 0))).status, PanelDecode::Malformed);
}

} // namespace
