/*
 * Checks which port numbers the real port access lets through, and that refused or unpermitted
 * reads give all ones, the same answer as an absent controller. Neither test needs port
 * permission.
 */
#include "platform/ports/HardwarePorts.h"
#include "platform/ports/EcPorts.h"

#include <gtest/gtest.h>

namespace
{

TEST(HardwarePorts, OnlyThePanelPortsAreReached)
{
    struct Case {
        std::uint16_t port;
        bool panel;
    };
    // Each key register is listed with the port after it, since a word read spans both: 0x040F
    // also takes in 0x0410.
    const Case cases[] = {{0x62, true},    {0x66, true},    {0x040F, true}, {0x0410, true}, {0x0C12, true},
                          {0x0C13, true},  {0x60, false},   {0x64, false},  {0x63, false},  {0x0411, false},
                          {0x0C11, false}, {0x0C14, false}, {0x80, false},  {0xCF8, false}};
    for (const Case &c : cases)
        EXPECT_EQ(CHardwarePorts::IsPanelPort(c.port), c.panel) << std::hex << c.port;

    // Other ports read as absent without asking the kernel for anything.
    CHardwarePorts ports;
    EXPECT_EQ(ports.ReadByte(0x60), 0xFF);
    EXPECT_EQ(ports.ReadWord(0x0CF8), 0xFFFF);
    EXPECT_EQ(ports.ReadWord(0x0410), 0xFFFF); // its upper half, 0x0411, is not a panel port
    ports.WriteByte(0x80, 0x12);
}

TEST(HardwarePorts, WithoutPermissionEverythingReadsAsNoController)
{
    CHardwarePorts ports;
    // This check must stay ahead of the accesses below, which would otherwise write a command byte
    // to a live controller.
    if (ports.Available())
        GTEST_SKIP() << "this process may reach the real ports; not touching the hardware";
    EXPECT_NE(ports.Error(), 0);
    EXPECT_EQ(ports.ReadByte(0x66), 0xFF);
    EXPECT_EQ(ports.ReadByte(0x62), 0xFF);
    EXPECT_EQ(ports.ReadWord(0x040F), 0xFFFF);
    EXPECT_EQ(ports.ReadWord(0x0C12), 0xFFFF);
    ports.WriteByte(0x66, kPanelIndicators); // dropped
    EXPECT_FALSE(ports.Available());
}

} // namespace
