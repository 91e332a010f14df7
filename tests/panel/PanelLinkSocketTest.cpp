// The driver link as the player uses it on Linux: kestrofon-paneld's socket, the daemon started here.

#include "panel/PanelLink.h"
#include "platform/device/PanelDaemonProcess.h"
#include "platform/device/SocketPanelDevice.h"
#include "platform/ports/EcPorts.h"
#include "platform/ports/EcSimulator.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <thread>

namespace
{

class PanelLinkSocketTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Made());
        runtime = scratch.Path();
        socketPath = runtime + "/kestrofon/zebkola";
    }
    void TearDown() override { daemon.Stop(); }

    void StartDaemon()
    {
        ASSERT_TRUE(daemon.Start(CPanelDaemonProcess::DefaultProgram(), {"--simulate", "--log"},
                                 {{"XDG_RUNTIME_DIR", runtime}}));
        ASSERT_TRUE(daemon.WaitForSocket(socketPath));
    }

    // The link the player makes, with the socket device looking at the default places.
    std::unique_ptr<CPanelLink> MakeLink(std::shared_ptr<CPanelDevice> device)
    {
        auto link =
            std::make_unique<CPanelLink>(std::make_shared<CEcSimulator>(), std::move(device), CPanelLink::HostVersion(),
                                         [this](std::chrono::milliseconds) { ++sleeps; });
        link->DetectSystem();
        link->Open();
        return link;
    }

    void PressUntilRead(CPanelLink &link, const char *key)
    {
        ASSERT_TRUE(daemon.WriteLine(key));
        for (int i = 0; i < 1000 && link.KeyFlags() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            link.ReadKeys();
        }
    }

    ScratchDir scratch{"kestrofon-link"}; // mode 0700, as a runtime folder must be
    std::string runtime;
    std::string socketPath;
    CPanelDaemonProcess daemon;
    int sleeps = 0;
};

TEST_F(PanelLinkSocketTest, SendsAndReadsKeysThroughTheDaemon)
{
    StartDaemon();
    const char *saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedValue = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    auto device = std::make_shared<CSocketPanelDevice>();
    std::unique_ptr<CPanelLink> link = MakeLink(device);
    if (saved)
        setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");

    EXPECT_EQ(link->m_portMode, 0);
    EXPECT_EQ(link->m_open, 1);
    EXPECT_EQ(link->m_answers, 1);
    EXPECT_EQ(device->ConnectedPath(), socketPath);

    link->Send(kPanelPlayerState, 3);
    link->Send(kPanelTrackLow, 0xFF);
    link->Send(kPanelTrackHigh, 1);
    EXPECT_EQ(daemon.ReadLine(), "C1 03");
    EXPECT_EQ(daemon.ReadLine(), "C3");
    EXPECT_EQ(daemon.ReadLine(), "C4 01");
    const CPanelLink::SSend run[] = {{kPanelSeconds, 7}, {kPanelTrackLow, 0xFF}, {kPanelIndicators, 0x54}};
    link->SendAll(run);
    EXPECT_EQ(daemon.ReadLine(), "C6 07");
    EXPECT_EQ(daemon.ReadLine(), "C3");
    EXPECT_EQ(daemon.ReadLine(), "C5 54");

    PressUntilRead(*link, "next");
    EXPECT_EQ(link->KeyFlags(), 0x04);
    link->ClearKeyFlags();
    link->ReadKeys(); // the read cleared the register
    EXPECT_EQ(link->KeyFlags(), 0);
    EXPECT_EQ(sleeps, 0);

    link->Close();
    EXPECT_FALSE(device->IsOpen());
}

TEST_F(PanelLinkSocketTest, WithoutTheDaemonTheLinkIsNotOpenAndSendsNothing)
{
    auto device = std::make_shared<CSocketPanelDevice>(socketPath);
    std::unique_ptr<CPanelLink> link = MakeLink(device);
    EXPECT_EQ(link->m_open, 0);
    EXPECT_EQ(link->m_answers, 0);
    EXPECT_FALSE(link->Usable());

    const auto start = std::chrono::steady_clock::now();
    link->Send(kPanelIndicators, 0x44);
    link->SetKeyFlags(0x20);
    link->ReadKeys();
    link->Close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(link->KeyFlags(), 0x20);
    EXPECT_EQ(sleeps, 0);
}

TEST_F(PanelLinkSocketTest, ADaemonThatEndsMidSessionCostsNoWaiting)
{
    StartDaemon();
    auto device = std::make_shared<CSocketPanelDevice>(socketPath);
    std::unique_ptr<CPanelLink> link = MakeLink(device);
    ASSERT_EQ(link->m_open, 1);
    EXPECT_EQ(daemon.Stop(), 0);

    link->Send(kPanelIndicators, 0x44);
    link->Send(kPanelSeconds, 0x01);
    link->SetKeyFlags(0x20);
    link->ReadKeys();
    EXPECT_EQ(link->KeyFlags(), 0); // a failed read gives no keys
    EXPECT_EQ(sleeps, 0);
    EXPECT_FALSE(device->IsOpen());
}

// A daemon that stopped answering for longer than the timeout, and one that was restarted, serve the link
// again once the device's pause is over; until then nothing goes out.
TEST_F(PanelLinkSocketTest, ALinkFindsItsDaemonAgainAfterAStallOrARestart)
{
    StartDaemon();
    auto device = std::make_shared<CSocketPanelDevice>(socketPath);
    device->SetTimeout(200);
    device->SetReturnPause(1500); // longer than a loaded machine takes to restart the daemon below
    std::unique_ptr<CPanelLink> link = MakeLink(device);
    ASSERT_EQ(link->m_open, 1);

    for (const char *loss : {"stall", "restart"}) {
        SCOPED_TRACE(loss);
        if (std::string(loss) == "stall") {
            ASSERT_EQ(kill(daemon.Pid(), SIGSTOP), 0);
            link->ReadKeys(); // times out
            ASSERT_EQ(kill(daemon.Pid(), SIGCONT), 0);
        } else {
            ASSERT_EQ(daemon.Stop(), 0);
            link->ReadKeys(); // the connection is closed
            StartDaemon();
        }
        EXPECT_FALSE(device->IsOpen());
        link->Send(kPanelIndicators, 0x44); // lost: the pause is not over
        link->ReadKeys();
        EXPECT_FALSE(device->IsOpen());

        link->ClearKeyFlags();
        PressUntilRead(*link, "next");
        EXPECT_EQ(link->KeyFlags(), 0x04);
        EXPECT_TRUE(device->IsOpen());
        link->Send(kPanelSeconds, 0x12);
        EXPECT_EQ(daemon.ReadLine(), "C6 12"); // the first line since the loss
    }
    EXPECT_EQ(sleeps, 0);
}

} // namespace
