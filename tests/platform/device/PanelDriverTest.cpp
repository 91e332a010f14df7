/*
 * Drives the panel driver's request rules against a simulated controller. A request goes through
 * Call to the driver together with a session, the driver acts on the simulator's ports, and the
 * tests compare the answer with what the simulator and the log callback recorded. An accepted
 * command waits for its data byte between requests, so the order of calls within a test matters.
 * The last test reaches the same rules through the in-process device, which must be opened first.
 */
#include "platform/device/PanelDriver.h"
#include "platform/device/LocalPanelDevice.h"
#include "platform/ports/EcPorts.h"
#include "platform/ports/EcSimulator.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<std::uint8_t>;

// One call of the log callback. Data is an int because -1 marks a command that got no data byte,
// which must stay distinct from a real 0x00.
struct Logged {
    std::uint8_t command;
    int data;
    bool operator==(const Logged &) const = default;
};

class PanelDriverTest : public testing::Test
{
  protected:
    // Uses the fixture's own session, so consecutive calls share the state of a waiting command. A
    // test that needs a second client calls driver.Handle itself.
    PanelAnswer Call(std::uint32_t code, Bytes input) { return driver.Handle(session, {code, std::move(input)}); }

    CEcSimulator ec;
    std::vector<Logged> logged;
    // Declared after ec and logged because its initializer takes the one and its callback writes
    // to the other; members are built in this order and destroyed in reverse.
    CPanelDriver driver{ec, [this](std::uint8_t command, int data) { logged.push_back({command, data}); }};
    CPanelDriver::Session session;
};

TEST_F(PanelDriverTest, CarriesOutTheFiveCodes)
{
    // With one busy poll, the first status read after the command gives 0x02 and the next 0x00.
    ec.SetBusyPolls(1);
    EXPECT_EQ(Call(kPanelStatusRead, {}), (PanelAnswer{0, {0x00}}));
    EXPECT_EQ(Call(kPanelCommandWrite, {kPanelIndicators, 0, 0, 0}), (PanelAnswer{0, {}}));
    EXPECT_EQ(Call(kPanelStatusRead, {}), (PanelAnswer{0, {0x02}}));
    EXPECT_EQ(Call(kPanelStatusRead, {}), (PanelAnswer{0, {0x00}}));
    EXPECT_EQ(Call(kPanelDataWrite, {0x44}), (PanelAnswer{0, {}}));
    EXPECT_EQ(ec.Commands(), (std::vector<CEcSimulator::Command>{{kPanelIndicators, 0x44}}));
    EXPECT_EQ(logged, (std::vector<Logged>{{kPanelIndicators, 0x44}}));

    ec.PressKeys(0x12);
    // The input is a port number, low byte first: 0x0F, 0x04 is 0x040F. The other key port,
    // 0x0C12, reads 0xFF while the keys are kept at 0x040F.
    EXPECT_EQ(Call(kPanelKeyRead, {0x0F, 0x04}), (PanelAnswer{0, {0x12}}));
    EXPECT_EQ(Call(kPanelKeyRead, {0x12, 0x0C}), (PanelAnswer{0, {0xFF}}));
    EXPECT_EQ(Call(kPanelKeyClear, {0}), (PanelAnswer{0, {}}));
    EXPECT_EQ(ec.KeyFlags(), 0);
}

// Key clear names no port, so the driver has to find the register in use. With the keys at 0x0C12,
// exactly one write of 0 may go there and none to 0x040F.
TEST_F(PanelDriverTest, KeyClearFollowsTheFallbackRegister)
{
    ec.SetKeyRegister(CEcSimulator::KeyRegister::Fallback);
    ec.PressKeys(0x08);
    EXPECT_EQ(Call(kPanelKeyRead, {0x0F, 0x04}), (PanelAnswer{0, {0xFF}}));
    EXPECT_EQ(Call(kPanelKeyRead, {0x12, 0x0C}), (PanelAnswer{0, {0x08}}));
    EXPECT_EQ(Call(kPanelKeyClear, {0}).result, kPanelResultSuccess);
    EXPECT_EQ(ec.KeyFlags(), 0);
    EXPECT_EQ(ec.Writes(), (std::vector<CEcSimulator::Write>{{0x0C12, 0}}));
}

TEST_F(PanelDriverTest, RefusesAnythingAPanelDoesNotNeedWithoutTouchingThePorts)
{
    struct Case {
        const char *name;
        std::uint32_t code;
        Bytes input;
        std::uint32_t result;
    };
    // The cases share one session. Data without a command is refused only while no earlier case
    // has left an accepted command waiting, so a case that succeeds must not be put before it.
    const Case cases[] = {
        {"unknown code", 0x222000, {}, kPanelResultInvalidFunction},
        {"a neighbouring function", 0x222038, {}, kPanelResultInvalidFunction},
        {"key clear of another device type", 0x0012201C, {0}, kPanelResultInvalidFunction},
        {"key read of the status port", kPanelKeyRead, {0x66, 0x00}, kPanelResultAccessDenied},
        {"key read of the data port", kPanelKeyRead, {0x62, 0x00}, kPanelResultAccessDenied},
        {"key read of 0x0410", kPanelKeyRead, {0x10, 0x04}, kPanelResultAccessDenied},
        {"key read of 0x0C13", kPanelKeyRead, {0x13, 0x0C}, kPanelResultAccessDenied},
        {"command below the panel's", kPanelCommandWrite, {0xC0, 0, 0, 0}, kPanelResultAccessDenied},
        {"command above the panel's", kPanelCommandWrite, {0xC9, 0, 0, 0}, kPanelResultAccessDenied},
        {"controller read command", kPanelCommandWrite, {0x80, 0, 0, 0}, kPanelResultAccessDenied},
        {"command with upper bytes", kPanelCommandWrite, {kPanelIndicators, 0x01, 0, 0}, kPanelResultAccessDenied},
        {"data without a command", kPanelDataWrite, {0x44}, kPanelResultAccessDenied},
        {"status read with input", kPanelStatusRead, {0}, kPanelResultInvalidParameter},
        {"short command", kPanelCommandWrite, {kPanelIndicators}, kPanelResultInvalidParameter},
        {"long data", kPanelDataWrite, {0x44, 0x45}, kPanelResultInvalidParameter},
        {"key read of one byte", kPanelKeyRead, {0x0F}, kPanelResultInvalidParameter},
        {"key clear with a value", kPanelKeyClear, {1}, kPanelResultInvalidParameter},
        {"key clear without input", kPanelKeyClear, {}, kPanelResultInvalidParameter},
    };
    // Keys are set first so that a key clear let through by mistake would show as KeyFlags falling
    // from 0x04 to 0.
    ec.PressKeys(0x04);
    for (const Case &c : cases) {
        const PanelAnswer answer = Call(c.code, c.input);
        EXPECT_EQ(answer.result, c.result) << c.name;
        EXPECT_TRUE(answer.output.empty()) << c.name;
    }
    EXPECT_TRUE(ec.Writes().empty());
    EXPECT_EQ(ec.StatusReads(), 0u);
    EXPECT_EQ(ec.KeyFlags(), 0x04);
    EXPECT_TRUE(logged.empty());
}

TEST_F(PanelDriverTest, DataIsAllowedOnlyRightAfterAnAcceptedCommand)
{
    struct Step {
        std::uint32_t code;
        Bytes input;
        std::uint32_t result;
    };
    // Result 5 is access denied. A status read may stand between a command and its data, but a key
    // read ends the wait, so 10 is refused after kPanelMinutes.
    const Step steps[] = {
        {kPanelCommandWrite, {kPanelSeconds, 0, 0, 0}, 0},
        {kPanelStatusRead, {}, 0},
        {kPanelDataWrite, {7}, 0},
        {kPanelDataWrite, {8}, 5}, // one data byte per command
        {kPanelCommandWrite, {0xC9, 0, 0, 0}, 5},
        {kPanelDataWrite, {9}, 5}, // refused command
        {kPanelCommandWrite, {kPanelMinutes, 0, 0, 0}, 0},
        {kPanelKeyRead, {0x0F, 0x04}, 0},
        {kPanelDataWrite, {10}, 5}, // a key read came between
        {kPanelCommandWrite, {kPanelTrackLow, 0, 0, 0}, 0},
        {kPanelCommandWrite, {kPanelTrackHigh, 0, 0, 0}, 0},
        {kPanelDataWrite, {0}, 0}, // for kPanelTrackHigh; kPanelTrackLow went alone
    };
    for (const Step &step : steps)
        EXPECT_EQ(Call(step.code, step.input).result, step.result);
    // The value -1 marks a wait that ended without data: kPanelMinutes by the key read,
    // kPanelTrackLow by the next command. The refused bytes 8, 9 and 10 appear nowhere.
    EXPECT_EQ(ec.Commands(), (std::vector<CEcSimulator::Command>{
                                 {kPanelSeconds, 7}, {kPanelMinutes, -1}, {kPanelTrackLow, -1}, {kPanelTrackHigh, 0}}));
    EXPECT_EQ(logged, (std::vector<Logged>{
                          {kPanelSeconds, 7}, {kPanelMinutes, -1}, {kPanelTrackLow, -1}, {kPanelTrackHigh, 0}}));
    EXPECT_EQ(ec.StrayData(), 0u);

    Call(kPanelCommandWrite, {kPanelGoodbye, 0, 0, 0});
    // Ending the session reports the command that is still waiting, since no later request of this
    // session would.
    driver.EndSession(session);
    EXPECT_EQ(logged.back(), (Logged{kPanelGoodbye, -1}));
}

TEST_F(PanelDriverTest, SessionsAreSeparate)
{
    CPanelDriver::Session other;
    Call(kPanelCommandWrite, {kPanelIndicators, 0, 0, 0});
    EXPECT_EQ(driver.Handle(other, {kPanelDataWrite, {0x44}}).result, kPanelResultAccessDenied);
    EXPECT_EQ(Call(kPanelDataWrite, {0x44}).result, kPanelResultSuccess);

    // The ports are shared: another session's command ends this one's wait,
    // so no data byte reaches the controller without its command.
    Call(kPanelCommandWrite, {kPanelIndicators, 0, 0, 0});
    EXPECT_EQ(driver.Handle(other, {kPanelCommandWrite, {kPanelSeconds, 0, 0, 0}}).result, kPanelResultSuccess);
    // This session lost its wait to the other's command, and its refused byte does not cancel the
    // other's wait in turn: 0x10 still pairs with kPanelSeconds.
    EXPECT_EQ(Call(kPanelDataWrite, {0x44}).result, kPanelResultAccessDenied);
    EXPECT_EQ(driver.Handle(other, {kPanelDataWrite, {0x10}}).result, kPanelResultSuccess);
    EXPECT_EQ(Call(kPanelDataWrite, {0x45}).result, kPanelResultAccessDenied);
    EXPECT_EQ(ec.Commands(), (std::vector<CEcSimulator::Command>{
                                 {kPanelIndicators, 0x44}, {kPanelIndicators, -1}, {kPanelSeconds, 0x10}}));
    EXPECT_EQ(ec.StrayData(), 0u);
    EXPECT_EQ(logged.back(), (Logged{kPanelSeconds, 0x10}));
}

TEST(LocalPanelDevice, RunsTheDriverRulesInProcess)
{
    auto ec = std::make_shared<CEcSimulator>();
    CLocalPanelDevice device(ec);
    std::array<std::uint8_t, 1> out{};
    // Starts at 9 so that the failed call's reset to 0 can be seen.
    std::size_t returned = 9;
    EXPECT_FALSE(device.Control(kPanelStatusRead, {}, out, returned)); // not open
    EXPECT_EQ(returned, 0u);

    ASSERT_TRUE(device.Open());
    ec->PressKeys(0x10);
    const std::array<std::uint8_t, 2> port{0x0F, 0x04};
    EXPECT_TRUE(device.Control(kPanelKeyRead, port, out, returned));
    EXPECT_EQ(returned, 1u);
    EXPECT_EQ(out[0], 0x10);
    std::array<std::uint8_t, 0> none{};
    EXPECT_FALSE(device.Control(kPanelKeyRead, port, none, returned)); // no room for the answer
    const std::array<std::uint8_t, 4> forbidden{0x30, 0, 0, 0};
    // An empty buffer is enough for a command, whose answer has no bytes, so this failure comes
    // from refusing 0x30 and not from missing room.
    EXPECT_FALSE(device.Control(kPanelCommandWrite, forbidden, none, returned));
    EXPECT_TRUE(ec->Writes().empty());

    const std::array<std::uint8_t, 4> command{kPanelGoodbye, 0, 0, 0};
    EXPECT_TRUE(device.Control(kPanelCommandWrite, command, none, returned));
    device.Close();
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(ec->Commands(), (std::vector<CEcSimulator::Command>{{kPanelGoodbye, -1}}));
}

} // namespace
