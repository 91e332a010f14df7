/*
 * Drives a simulated embedded controller through byte and word port accesses and checks what it
 * answers, what it logs and which panel state it builds up. A command byte goes to the command
 * port and its argument to the data port; the pair lands in the command log and, for panel
 * commands, in the state. Status reads use up the busy period that a write starts, so the number
 * and order of reads matter as much as the writes. The key flags sit at one of two addresses, and
 * the parameterised test runs once for each.
 */
#include "platform/ports/EcSimulator.h"
#include "platform/ports/EcPorts.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Each element costs one real status read, which counts in StatusReads() and uses up a busy poll,
// so a call moves the simulator on.
std::vector<std::uint8_t> StatusSequence(CEcSimulator &ec, int reads)
{
    std::vector<std::uint8_t> seen;
    for (int i = 0; i < reads; ++i)
        seen.push_back(ec.ReadByte(kEcStatusPort));
    return seen;
}

TEST(EcSimulator, InputFullLastsTheConfiguredPollsAfterEachWrite)
{
    CEcSimulator ec;
    EXPECT_EQ(ec.ReadByte(kEcStatusPort), 0x00);

    ec.SetBusyPolls(3);
    ec.WriteByte(kEcCommandPort, kPanelIndicators);
    EXPECT_EQ(StatusSequence(ec, 5), (std::vector<std::uint8_t>{0x02, 0x02, 0x02, 0x00, 0x00}));
    ec.WriteByte(kEcDataPort, 0x44);
    EXPECT_EQ(StatusSequence(ec, 4), (std::vector<std::uint8_t>{0x02, 0x02, 0x02, 0x00}));
    // One read before the first write, then 5 and 4 through the helper: 1 + 5 + 4 = 10.
    EXPECT_EQ(ec.StatusReads(), 10u);

    ec.SetBusyPolls(CEcSimulator::kForever);
    ec.WriteByte(kEcCommandPort, kPanelSeconds);
    EXPECT_EQ(StatusSequence(ec, 3000), std::vector<std::uint8_t>(3000, 0x02));

    // HoldBusy changes the current busy period without a write. It is needed here because the
    // endless one set off above would otherwise keep 0x02 in the status.
    ec.HoldBusy(0);
    ec.SetOutputFull(true);
    EXPECT_EQ(ec.ReadByte(kEcStatusPort), 0x01);
    ec.HoldBusy(1);
    // Input full (0x02) and output full (0x01) are separate bits: 0x03 while the one held poll
    // lasts, then 0x01 alone.
    EXPECT_EQ(StatusSequence(ec, 2), (std::vector<std::uint8_t>{0x03, 0x01}));
}

TEST(EcSimulator, AbsentControllerReadsAllOnesAndTakesNothing)
{
    CEcSimulator ec;
    ec.SetPresent(false);
    ec.PressKeys(0x04);
    for (std::uint16_t port : {kEcStatusPort, kEcDataPort, kKeyFlagPort, kKeyFlagPortAlt})
        EXPECT_EQ(ec.ReadByte(port), 0xFF) << port;
    EXPECT_EQ(ec.ReadWord(kKeyFlagPort), 0xFFFF);
    EXPECT_EQ(ec.ReadWord(kKeyFlagPortAlt), 0xFFFF);

    ec.WriteByte(kEcCommandPort, kPanelIndicators);
    ec.WriteByte(kEcDataPort, 0x44);
    EXPECT_TRUE(ec.Commands().empty());
    EXPECT_EQ(ec.State().commandCount, 0u);
    // The raw write log still records both bytes with their ports, although no command was decoded
    // from them.
    EXPECT_EQ(ec.Writes(), (std::vector<CEcSimulator::Write>{{0x66, kPanelIndicators}, {0x62, 0x44}}));
}

TEST(EcSimulator, PanelCommandsAreDecodedIntoTheState)
{
    CEcSimulator ec;
    const std::vector<CEcSimulator::Command> sent = {
        {kPanelPlayerState, 3}, {kPanelDisplay, 1},   {kPanelIndicators, 0x44}, {kPanelSeconds, 59},
        {kPanelMinutes, 12},    {kPanelTrackLow, 44}, {kPanelTrackHigh, 1}};
    for (const auto &command : sent) {
        ec.WriteByte(kEcCommandPort, command.command);
        ec.WriteByte(kEcDataPort, static_cast<std::uint8_t>(command.data));
    }
    EXPECT_EQ(ec.Commands(), sent);
    const PanelState &state = ec.State();
    EXPECT_EQ(state.playerState, 3);
    EXPECT_EQ(state.displayOn, 1);
    EXPECT_EQ(state.indicators, 0x44);
    EXPECT_EQ(state.seconds, 59);
    EXPECT_EQ(state.minutes, 12);
    // The track number is split over two commands, low byte and high byte: 1 * 256 + 44 = 300.
    EXPECT_EQ(state.TrackNumber(), 300u);
    EXPECT_EQ(state.goodbye, 0);

    ec.WriteByte(kEcCommandPort, kPanelGoodbye);
    ec.WriteByte(kEcDataPort, 0);
    ec.WriteByte(kEcCommandPort, kPanelPlayerState);
    ec.WriteByte(kEcDataPort, 1);
    EXPECT_EQ(ec.State().goodbye, 1);
    EXPECT_EQ(ec.State().playerState, 1);
    // Seven commands from the list plus the two just sent.
    EXPECT_EQ(ec.State().commandCount, 9u);
}

TEST(EcSimulator, CommandAloneAndStrayDataAreKeptApart)
{
    CEcSimulator ec;
    ec.WriteByte(kEcDataPort, 0x10); // nothing asked for data
    ec.WriteByte(kEcCommandPort, kPanelTrackLow);
    ec.WriteByte(kEcCommandPort, kPanelTrackHigh);
    ec.WriteByte(kEcDataPort, 0x01);
    ec.WriteByte(kEcDataPort, 0x02); // a second data byte for one command

    // A data value of -1 marks a command that got no data byte before the next command replaced
    // it. The bytes 0x10 and 0x02 had no command waiting, so both count as stray.
    EXPECT_EQ(ec.Commands(), (std::vector<CEcSimulator::Command>{{kPanelTrackLow, -1}, {kPanelTrackHigh, 0x01}}));
    EXPECT_EQ(ec.StrayData(), 2u);
    EXPECT_EQ(ec.State().trackLow, 0); // a command sent alone changes nothing
    EXPECT_EQ(ec.State().trackHigh, 1);

    ec.ClearLog();
    EXPECT_TRUE(ec.Commands().empty());
    EXPECT_TRUE(ec.Writes().empty());
    EXPECT_EQ(ec.StrayData(), 0u);
    // Clearing the log empties the records only; the decoded panel state survives.
    EXPECT_EQ(ec.State().trackHigh, 1);
}

TEST(EcSimulator, NonPanelCommandIsRecordedButLeavesTheState)
{
    CEcSimulator ec;
    ec.WriteByte(kEcCommandPort, 0x80);
    ec.WriteByte(kEcDataPort, 0x10);
    EXPECT_EQ(ec.Commands(), (std::vector<CEcSimulator::Command>{{0x80, 0x10}}));
    EXPECT_EQ(ec.State().commandCount, 0u);
}

// With the register placed at `where`, the flags answer at `active`, while `other` must read as
// all ones.
struct KeyRegisterCase {
    CEcSimulator::KeyRegister where;
    std::uint16_t active;
    std::uint16_t other;
};

class EcSimulatorKeys : public testing::TestWithParam<KeyRegisterCase>
{
};

TEST_P(EcSimulatorKeys, PressesSetBitsAndWritesStoreTheByte)
{
    const KeyRegisterCase c = GetParam();
    CEcSimulator ec;
    ec.SetKeyRegister(c.where);
    EXPECT_EQ(ec.ReadWord(c.active), 0x0000);
    EXPECT_EQ(ec.ReadWord(c.other), 0xFFFF);

    ec.PressKeys(0x02);
    ec.PressKeys(0x04);
    // Presses accumulate: 0x02 | 0x04 = 0x06, with the upper byte of the word zero.
    EXPECT_EQ(ec.ReadWord(c.active), 0x0006);
    EXPECT_EQ(ec.ReadByte(c.active), 0x06);
    EXPECT_EQ(ec.ReadByte(c.other), 0xFF);

    ec.WriteByte(c.other, 0); // not the register in use
    EXPECT_EQ(ec.KeyFlags(), 0x06);
    ec.WriteByte(c.active, 0);
    EXPECT_EQ(ec.KeyFlags(), 0x00);
    EXPECT_EQ(ec.ReadWord(c.active), 0x0000);
    EXPECT_TRUE(ec.Commands().empty());
}

INSTANTIATE_TEST_SUITE_P(BothRegisters, EcSimulatorKeys,
                         testing::Values(KeyRegisterCase{CEcSimulator::KeyRegister::Primary, 0x040F, 0x0C12},
                                         KeyRegisterCase{CEcSimulator::KeyRegister::Fallback, 0x0C12, 0x040F}));

} // namespace
