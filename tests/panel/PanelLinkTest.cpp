/*
 * Exercises CPanelLink's two ways of reaching the panel controller, direct port access and calls
 * to a driver device, against a simulated controller. A version record given to the link decides
 * which way it takes, so DetectSystem has to run before Open or any send. The local device is
 * built on the same simulator as the link, so the simulator's log of writes, commands and status
 * reads can be checked for both ways. Waits go to a callback that records them, which lets tests
 * count them without losing time. Two device doubles add calls that fail and a record of how calls
 * are grouped into exchanges.
 */
#include "panel/PanelLink.h"
#include "platform/device/LocalPanelDevice.h"
#include "platform/device/PanelProtocol.h"
#include "platform/ports/EcPorts.h"
#include "platform/ports/EcSimulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace
{

using Commands = std::vector<CEcSimulator::Command>;
using Writes = std::vector<CEcSimulator::Write>;
using Version = CPanelLink::VersionRecord;

// These two records choose the link under test: 4.10 on the Windows platform gives 410 and the
// port link, 5.1 on NT gives 501 and the driver link.
constexpr Version kWindows98{true, 4, 10, CPanelLink::kPlatformWindows};
constexpr Version kWindowsXp{true, 5, 1, CPanelLink::kPlatformWin32Nt};

TEST(PanelLinkDetectSystem, FollowsTheVersionTable)
{
    // The expected choice is the pair of version number and port mode, where 1 means the port link
    // and 0 the driver link.
    struct Case {
        Version version;
        CPanelLink::SystemChoice choice;
    };
    // The listed versions come out as major times 100 plus minor, so 4.90 gives 490. NT 4.0 is the
    // exception at 401, which keeps it apart from 95 at 400. By plain arithmetic 4.100 would give
    // 500, so the table also pins that it is rejected.
    const int windows = CPanelLink::kPlatformWindows;
    const int nt = CPanelLink::kPlatformWin32Nt;
    const Case cases[] = {
        {{true, 4, 0, windows}, {400, 1}},  // 95
        {{true, 4, 10, windows}, {410, 1}}, // 98
        {{true, 4, 90, windows}, {490, 1}}, // Me
        {{true, 4, 0, nt}, {401, 0}},       // NT 4.0 counts as 401
        {{true, 3, 51, nt}, {351, 0}},
        {{true, 5, 0, nt}, {500, 0}},
        {{true, 5, 1, nt}, {501, 0}},
        {{true, 5, 2, nt}, {0, 0}}, // not listed: driver link, version 0
        {{true, 6, 0, nt}, {0, 0}},
        {{true, 10, 0, nt}, {0, 0}},
        {{true, 3, 10, CPanelLink::kPlatformWin32s}, {0, 0}},
        {{true, 4, 100, windows}, {0, 0}},                   // not 500 in disguise
        {{false, 4, 10, windows}, {0, 0}},                   // the system gave no version
        {{true, 4, 10, CPanelLink::kPlatformLinux}, {0, 0}}, // a Linux 4.10 kernel is no Windows 98
        {{true, 6, 1, CPanelLink::kPlatformLinux}, {0, 0}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CPanelLink::DetectSystem(c.version), c.choice)
            << c.version.major << "." << c.version.minor << " platform " << c.version.platformId;
    }

    // The record of the machine running the test. Its kernel numbers vary, so the choice has to
    // rest on the platform id, and the result has to be the driver link with version 0.
    const Version host = CPanelLink::HostVersion();
    EXPECT_TRUE(host.available);
    EXPECT_EQ(host.platformId, CPanelLink::kPlatformLinux);
    EXPECT_EQ(CPanelLink::DetectSystem(host), (CPanelLink::SystemChoice{0, 0}));
}

// The choice is taken from the record passed to the constructor, and DetectSystem stores it in the
// members that later calls go by.
TEST(PanelLinkDetectSystem, SetsTheMembersFromTheRecordGiven)
{
    auto ec = std::make_shared<CEcSimulator>();
    CPanelLink port(ec, std::make_shared<CLocalPanelDevice>(ec), kWindows98);
    port.DetectSystem();
    EXPECT_EQ(port.m_osVersion, 410);
    EXPECT_EQ(port.m_portMode, 1);
    CPanelLink driver(ec, std::make_shared<CLocalPanelDevice>(ec), CPanelLink::HostVersion());
    driver.DetectSystem();
    EXPECT_EQ(driver.m_osVersion, 0);
    EXPECT_EQ(driver.m_portMode, 0);
}

// The fixture's simulator, device and wait log are shared by the links a test makes, so a test
// that makes a second link sees the state the first one left.
class PanelLinkTest : public testing::Test
{
  protected:
    // Detects before opening, because Open acts on the mode that DetectSystem sets. The wait
    // callback captures the fixture and not the link, so it still holds after the link is returned
    // by value.
    CPanelLink MakeLink(Version version)
    {
        CPanelLink link(ec, device, version, [this](std::chrono::milliseconds wait) {
            sleeps.push_back(wait);
            // Runs in the middle of a send, which gives a test a point to change the simulator
            // between two rounds.
            if (onSleep)
                onSleep();
        });
        link.DetectSystem();
        link.Open();
        return link;
    }

    // Has to stay declared above device, whose initialiser uses it. A test that puts a new
    // simulator here leaves device on the old one, which does not matter for a port link but would
    // split a driver link from the log being checked.
    std::shared_ptr<CEcSimulator> ec = std::make_shared<CEcSimulator>();
    std::shared_ptr<CLocalPanelDevice> device = std::make_shared<CLocalPanelDevice>(ec);
    std::vector<std::chrono::milliseconds> sleeps;
    std::function<void()> onSleep;
};

// --- Port link ---

TEST_F(PanelLinkTest, PortLinkOpensAndProbes)
{
    CPanelLink link = MakeLink(kWindows98);
    EXPECT_EQ(link.m_open, 1);
    EXPECT_EQ(link.m_answers, 1);
    EXPECT_FALSE(device->IsOpen()); // the port link leaves the device alone

    // Without a controller the port link still opens and counts as usable; the missing answer
    // shows in m_answers alone.
    ec->SetPresent(false);
    CPanelLink absent = MakeLink(kWindows98);
    EXPECT_EQ(absent.m_open, 1);
    EXPECT_EQ(absent.m_answers, 0);
    EXPECT_TRUE(absent.Usable());
}

TEST_F(PanelLinkTest, PortSendWritesCommandAndData)
{
    CPanelLink link = MakeLink(kWindows98);
    // Drops what opening and probing left in the log, so the counts below belong to the send.
    ec->ClearLog();
    link.Send(kPanelIndicators, 0x44);
    EXPECT_EQ(ec->Writes(), (Writes{{0x66, kPanelIndicators}, {0x62, 0x44}}));
    EXPECT_EQ(ec->Commands(), (Commands{{kPanelIndicators, 0x44}}));
    EXPECT_EQ(ec->StatusReads(), 3u); // ready?, command taken?, data taken?
    EXPECT_EQ(ec->State().indicators, 0x44);

    ec->ClearLog();
    link.Send(kPanelIndicators, 0xFF); // the reserved value: the command goes alone
    EXPECT_EQ(ec->Writes(), (Writes{{0x66, kPanelIndicators}}));
    EXPECT_EQ(ec->Commands(), (Commands{{kPanelIndicators, -1}}));
}

TEST_F(PanelLinkTest, PortSendGivesUpOrWaitsByTheStatus)
{
    // Each row sets up one state of the controller and gives the writes and the exact number of
    // status reads PortSend may make before it finishes or gives up.
    struct Case {
        const char *name;
        bool present;
        bool outputFull;
        int holdBusy;  // status reads busy before anything is written
        int busyPolls; // status reads busy after each byte written
        std::uint8_t data;
        Writes writes;
        unsigned statusReads;
    };
    const Writes both = {{0x66, kPanelSeconds}, {0x62, 0x07}};
    const Writes commandOnly = {{0x66, kPanelSeconds}};
    const int forever = CEcSimulator::kForever;
    // One status read decides whether to start at all. After a byte that has data to follow, up to
    // 2048 reads wait for it to be taken: 2047 busy reads pass on the 2048th, giving 1 + 2048 +
    // 2048 in all, while 2048 busy reads end the send before the data byte. A command alone is
    // waited for up to 4096 times.
    const Case cases[] = {
        {"no controller", false, false, 0, 0, 0x07, {}, 1},
        {"no controller, command alone", false, false, 0, 0, 0xFF, {}, 1},
        {"output buffer full", true, true, 0, 0, 0x07, {}, 1},
        {"output buffer full, command alone", true, true, 0, 0, 0xFF, {}, 1},
        {"input buffer full", true, false, forever, 0, 0x07, {}, 1},
        {"slow but in time", true, false, 0, 2047, 0x07, both, 1 + 2048 + 2048},
        {"data byte lost: input never clears", true, false, 0, forever, 0x07, commandOnly, 1 + 2048},
        {"data byte lost: clears too late", true, false, 0, 2048, 0x07, commandOnly, 1 + 2048},
        {"command alone, never taken", true, false, 0, forever, 0xFF, commandOnly, 1 + 4096},
    };
    for (const Case &c : cases) {
        // A new simulator for each row starts the counts at zero. Open is left out, so no probe
        // adds a status read to them.
        ec = std::make_shared<CEcSimulator>();
        ec->SetPresent(c.present);
        CPanelLink link(ec, device, kWindows98);
        link.DetectSystem();
        ec->SetOutputFull(c.outputFull);
        ec->HoldBusy(c.holdBusy);
        ec->SetBusyPolls(c.busyPolls);
        link.PortSend(kPanelSeconds, c.data);
        EXPECT_EQ(ec->Writes(), c.writes) << c.name;
        EXPECT_EQ(ec->StatusReads(), c.statusReads) << c.name;
    }
}

TEST_F(PanelLinkTest, PortKeysUseTheFallbackRegisterAndClearIt)
{
    // The flags column is what the link should hold afterwards, and cleared is the address of the
    // register that gets the zero.
    struct Case {
        const char *name;
        bool present;
        CEcSimulator::KeyRegister where;
        std::uint8_t pressed;
        std::uint8_t flags;
        std::uint16_t cleared;
    };
    // The primary register is cleared at 0x040F and the fallback at 0x0C12. With no controller
    // neither gives keys, the flags become 0, and the clearing write still goes to the fallback,
    // the last one tried.
    const Case cases[] = {
        {"primary", true, CEcSimulator::KeyRegister::Primary, 0x05, 0x05, 0x040F},
        {"fallback", true, CEcSimulator::KeyRegister::Fallback, 0x12, 0x12, 0x0C12},
        {"no keys", true, CEcSimulator::KeyRegister::Fallback, 0x00, 0x00, 0x0C12},
        {"no controller", false, CEcSimulator::KeyRegister::Primary, 0x05, 0x00, 0x0C12},
    };
    for (const Case &c : cases) {
        ec = std::make_shared<CEcSimulator>();
        ec->SetKeyRegister(c.where);
        ec->SetPresent(c.present);
        CPanelLink link(ec, device, kWindows98);
        link.DetectSystem();
        ec->PressKeys(c.pressed);
        // A stale flag set beforehand shows that a reading replaces the old flags: if it were
        // merged in, 0x05 would come out as 0x85.
        link.SetKeyFlags(0x80);
        link.ReadKeys();
        EXPECT_EQ(link.KeyFlags(), c.flags) << c.name;
        EXPECT_EQ(ec->Writes(), (Writes{{c.cleared, 0}})) << c.name;
        if (c.present) {
            EXPECT_EQ(ec->KeyFlags(), 0) << c.name;
        }
    }
}

TEST_F(PanelLinkTest, PortClearKeysLeavesTheFlagsAlone)
{
    // No ReadKeys comes first, so PortClearKeys has to reach the register in use without having
    // been told which one it is. The link's own flags are a separate copy and stay at 0x04.
    for (const auto where : {CEcSimulator::KeyRegister::Primary, CEcSimulator::KeyRegister::Fallback}) {
        ec = std::make_shared<CEcSimulator>();
        ec->SetKeyRegister(where);
        CPanelLink link(ec, device, kWindows98);
        link.DetectSystem();
        ec->PressKeys(0x1F);
        link.SetKeyFlags(0x04);
        link.PortClearKeys();
        EXPECT_EQ(link.KeyFlags(), 0x04);
        EXPECT_EQ(ec->KeyFlags(), 0);
    }
}

// --- Driver link ---

TEST_F(PanelLinkTest, DriverLinkOpensTheDeviceAndProbes)
{
    CPanelLink link = MakeLink(kWindowsXp);
    EXPECT_EQ(link.m_open, 1);
    EXPECT_EQ(link.m_answers, 1);
    EXPECT_TRUE(device->IsOpen());
    link.Close();
    EXPECT_FALSE(device->IsOpen());

    // The device still opens when the controller behind it is silent, so m_open and m_answers part
    // ways here.
    ec->SetPresent(false);
    CPanelLink absent = MakeLink(kWindowsXp);
    EXPECT_EQ(absent.m_open, 1); // commands still go; keys are not read
    EXPECT_EQ(absent.m_answers, 0);
}

TEST_F(PanelLinkTest, DriverSendWaitsForReadyAroundEachByte)
{
    CPanelLink link = MakeLink(kWindowsXp);
    ec->ClearLog();
    ec->SetBusyPolls(5);
    link.Send(kPanelIndicators, 0x44);
    EXPECT_EQ(ec->Commands(), (Commands{{kPanelIndicators, 0x44}}));
    // For each byte, one read finds the controller ready, then five busy reads and a sixth clear
    // one follow the write: 14 reads for command and data.
    EXPECT_EQ(ec->StatusReads(), 1u + 6u + 1u + 6u);
    EXPECT_TRUE(sleeps.empty());

    ec->ClearLog();
    link.Send(kPanelTrackLow, 0xFF);
    EXPECT_EQ(ec->Commands(), (Commands{{kPanelTrackLow, -1}}));
}

TEST_F(PanelLinkTest, DriverSendWritesACommandAgainAfterAWait)
{
    // The first command stays untaken through all 801 reads of one wait, so the link sleeps 100 ms
    // and starts the round again. The callback makes the controller quick during that sleep, and
    // the second round gets both bytes through.
    CPanelLink link = MakeLink(kWindowsXp);
    ec->ClearLog();
    ec->SetBusyPolls(1000); // longer than one WaitReady
    onSleep = [this] { ec->SetBusyPolls(0); };
    link.Send(kPanelMinutes, 0x02);
    // The whole command is repeated, not just the data byte: the log holds one command without
    // data, shown as -1, and then the complete one.
    EXPECT_EQ(ec->Commands(), (Commands{{kPanelMinutes, -1}, {kPanelMinutes, 0x02}}));
    EXPECT_EQ(sleeps, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(100)}));
    EXPECT_EQ(ec->State().minutes, 2);
}

TEST_F(PanelLinkTest, DriverSendGivesUpAfterTenRounds)
{
    CPanelLink link = MakeLink(kWindowsXp);
    ec->ClearLog();
    ec->SetBusyPolls(1000); // every byte outlasts WaitReady, every time
    link.Send(kPanelIndicators, 0x10);
    // A sleep follows a round whose command was written but not taken, and there are ten such
    // rounds.
    EXPECT_EQ(sleeps.size(), 10u);
    EXPECT_EQ(ec->Commands(), Commands(10, {kPanelIndicators, -1})); // the data byte never goes
    // No data byte may arrive without its command, since the controller could not tell what it
    // belongs to.
    EXPECT_EQ(ec->StrayData(), 0u);

    sleeps.clear();
    ec->ClearLog();
    ec->SetBusyPolls(0);
    ec->HoldBusy(CEcSimulator::kForever); // never ready at all: nothing is written, nothing slept
    link.Send(kPanelIndicators, 0x10);
    EXPECT_TRUE(ec->Writes().empty());
    EXPECT_TRUE(sleeps.empty());
    // Here each round ends in the wait before the command, so ten rounds cost 8010 reads. As no
    // command went out, there is no sleep between them.
    EXPECT_EQ(ec->StatusReads(), 10u * 801u);
}

TEST_F(PanelLinkTest, WaitReadyReadsUpTo801Times)
{
    CPanelLink link = MakeLink(kWindowsXp);
    ec->ClearLog();
    // With 800 busy reads the 801st finds the controller ready and gives 0. With 801 busy reads
    // that same last read is still busy, and the result is 0xFF without a further look.
    ec->HoldBusy(800);
    EXPECT_EQ(link.WaitReady(), 0);
    EXPECT_EQ(ec->StatusReads(), 801u);
    ec->ClearLog();
    ec->HoldBusy(801);
    EXPECT_EQ(link.WaitReady(), 0xFF);
    EXPECT_EQ(ec->StatusReads(), 801u);
}

// A device whose calls all fail, and which may go away after some calls.
class CFailingDevice : public CPanelDevice
{
  public:
    bool Open() override { return m_open = true; }
    void Close() override { m_open = false; }
    bool IsOpen() const override { return m_open; }
    bool Control(std::uint32_t code, std::span<const std::uint8_t>, std::span<std::uint8_t>,
                 std::size_t &returned) override
    {
        returned = 0;
        ++calls[code];
        // The count runs from construction, so the probe made by Open is part of it, and clearing
        // calls does not reset it. The default of -1 is never reached, as the count starts at 1.
        if (++m_count == goneAfter)
            m_open = false;
        return false;
    }
    std::map<std::uint32_t, int> calls;
    int goneAfter = -1;

  private:
    bool m_open = false;
    int m_count = 0;
};

TEST_F(PanelLinkTest, AFailedStatusReadCountsAsBusy)
{
    // The fixture's MakeLink is bound to the local device, so this link is put together by hand
    // with the same recording callback.
    auto failing = std::make_shared<CFailingDevice>();
    CPanelLink link(ec, failing, kWindowsXp, [this](std::chrono::milliseconds wait) { sleeps.push_back(wait); });
    link.DetectSystem();
    link.Open();
    EXPECT_EQ(link.m_open, 1);
    EXPECT_EQ(link.m_answers, 0);
    failing->calls.clear();

    link.Send(kPanelIndicators, 0x44);
    // A failed call is treated like a busy status while the device stays open, so the send runs
    // through all ten rounds of 801 reads.
    EXPECT_EQ(failing->calls[kPanelStatusRead], 10 * 801);
    // Looked up with count, because indexing the map would itself add an entry for the code.
    EXPECT_EQ(failing->calls.count(kPanelCommandWrite), 0u);
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(PanelLinkTest, ADeviceThatGoesAwayEndsTheSendAtOnce)
{
    auto failing = std::make_shared<CFailingDevice>();
    CPanelLink link(ec, failing, kWindowsXp, [this](std::chrono::milliseconds wait) { sleeps.push_back(wait); });
    link.DetectSystem();
    link.Open();
    failing->calls.clear();
    // The probe was call 1, so the device closes during call 3, the second status read of the
    // send. The link has to notice that and stop, where a device that merely fails would cost 8010
    // reads.
    failing->goneAfter = 3;
    link.Send(kPanelIndicators, 0x44);
    EXPECT_EQ(failing->calls[kPanelStatusRead], 2); // the probe was the first call
    EXPECT_TRUE(sleeps.empty());
}

// The simulator's driver, with each exchange the link hands it kept: the codes of its calls.
class CRecordingDevice : public CLocalPanelDevice
{
  public:
    using CLocalPanelDevice::CLocalPanelDevice;
    void ControlAll(std::span<SCall> calls) override
    {
        // The codes are noted before the calls are made, so an exchange is on record even if its
        // calls fail.
        std::vector<std::uint32_t> &codes = exchanges.emplace_back();
        for (const SCall &call : calls)
            codes.push_back(call.code);
        // The flag marks that an exchange is under way, so that calls the base class makes through
        // Control are not recorded a second time. Only the outermost exchange resets it; a nested
        // one leaves it set.
        const bool outer = !inExchange;
        inExchange = true;
        CLocalPanelDevice::ControlAll(calls);
        inExchange = !outer;
    }
    bool Control(std::uint32_t code, std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                 std::size_t &returned) override
    {
        if (!inExchange) { // a call on its own is an exchange of its own
            // The outcome comes back in the fields of the call, from where it is handed to the
            // caller as if Control had answered directly.
            SCall call{code, input, output};
            ControlAll({&call, 1});
            returned = call.returned;
            return call.done;
        }
        return CLocalPanelDevice::Control(code, input, output, returned);
    }
    // Every call in the order made.
    std::vector<std::uint32_t> Calls() const
    {
        // Joins the exchanges back into one sequence, which is what can be compared with
        // RuleCalls: grouping may differ, order may not.
        std::vector<std::uint32_t> all;
        for (const auto &codes : exchanges)
            all.insert(all.end(), codes.begin(), codes.end());
        return all;
    }
    std::vector<std::vector<std::uint32_t>> exchanges;

  private:
    bool inExchange = false;
};

constexpr std::uint32_t S = kPanelStatusRead;
constexpr std::uint32_t C = kPanelCommandWrite;
constexpr std::uint32_t D = kPanelDataWrite;

// The calls the send rules make, for a controller that keeps each byte busy for `busy` status reads.
std::vector<std::uint32_t> RuleCalls(std::span<const CPanelLink::SSend> sends, int busy)
{
    // Each byte takes a ready check, the write, then the busy reads and one clear read. For one
    // send with data and busy 1 that is S C S S, S D S S, eight calls; a send without data ends
    // after the first four.
    std::vector<std::uint32_t> calls;
    auto step = [&](std::uint32_t write) {
        calls.push_back(S);
        calls.push_back(write);
        calls.insert(calls.end(), static_cast<std::size_t>(busy) + 1, S);
    };
    for (const CPanelLink::SSend &send : sends) {
        step(C);
        if (send.data != kNoData)
            step(D);
    }
    return calls;
}

TEST_F(PanelLinkTest, DriverSendsMakeTheRulesCallsInFewerExchanges)
{
    struct Case {
        std::vector<CPanelLink::SSend> sends;
        int busy;
        std::size_t exchanges;
    };
    // On an idle controller the read that confirms a byte and the ready check for the next share
    // the write's exchange, so the count is 1 plus the number of bytes: six bytes give 7. Busy
    // reads beyond those are exchanges of their own. With busy 4 and four bytes it is 1 for the
    // first check, 5 for each byte that has another after it, and 5 for the last: 21.
    const Case cases[] = {
        {{{kPanelIndicators, 0x44}}, 0, 3}, // status | command, status, status | data, status
        {{{kPanelTrackLow, 0xFF}}, 0, 2},   // a command alone
        {{{kPanelSeconds, 0}, {kPanelMinutes, 0}, {kPanelIndicators, 0x44}}, 0, 7}, // one status read between sends
        {{{kPanelSeconds, 3}, {kPanelTrackLow, 0xFF}, {kPanelMinutes, 1}}, 0, 6},
        {{{kPanelIndicators, 0x44}}, 1, 5}, // the read made ahead is the wait's second
        {{{kPanelIndicators, 0x44}, {kPanelMinutes, 2}}, 4, 21},
    };
    for (const Case &c : cases) {
        // Hides the fixture's simulator, so that the link, the recording device and the checks of
        // this row share a new one.
        auto ec = std::make_shared<CEcSimulator>();
        auto recording = std::make_shared<CRecordingDevice>(ec);
        CPanelLink link(ec, recording, kWindowsXp, [](std::chrono::milliseconds) {});
        link.DetectSystem();
        link.Open();
        recording->exchanges.clear();
        ec->ClearLog();
        ec->SetBusyPolls(c.busy);
        link.SendAll(c.sends);
        const std::string name = std::to_string(c.sends.size()) + " sends, busy " + std::to_string(c.busy);
        // Grouping must not change what the controller sees: the calls have to match the rules one
        // for one and in order.
        EXPECT_EQ(recording->Calls(), RuleCalls(c.sends, c.busy)) << name;
        EXPECT_EQ(recording->exchanges.size(), c.exchanges) << name;
        Commands expected;
        for (const CPanelLink::SSend &send : c.sends)
            expected.push_back({send.command, send.data == kNoData ? -1 : send.data});
        EXPECT_EQ(ec->Commands(), expected) << name;
    }
}

TEST_F(PanelLinkTest, ADriverStatusOfAllOnesGivesTheSendUpAtOnce)
{
    CPanelLink link = MakeLink(kWindowsXp);
    ec->SetPresent(false); // the daemon is there, the controller behind it is not
    ec->ClearLog();
    const CPanelLink::SSend sends[] = {{kPanelIndicators, 0x44}, {kPanelTrackLow, 0xFF}, {kPanelMinutes, 2}};
    link.SendAll(sends);
    // An absent controller reads as all ones, which ends a send after a single status read in
    // place of ten rounds of waiting. The other sends of the run are still tried, each with its
    // own look.
    EXPECT_EQ(ec->StatusReads(), 3u); // one look for each send
    EXPECT_TRUE(ec->Writes().empty());
    EXPECT_TRUE(sleeps.empty());
    // WaitReady gives 0xFF here after one read, the same value it gives after 801 busy ones, so
    // the result alone does not tell the two apart.
    EXPECT_EQ(link.WaitReady(), 0xFF);
    EXPECT_EQ(ec->StatusReads(), 4u);

    // It comes back, and the next send goes.
    ec->SetPresent(true);
    link.Send(kPanelMinutes, 3);
    EXPECT_EQ(ec->Commands(), (Commands{{kPanelMinutes, 3}}));
}

TEST_F(PanelLinkTest, DriverKeyClearGoesWithTheReadOnceTheFirstRegisterHasAnswered)
{
    struct Case {
        const char *name;
        CEcSimulator::KeyRegister where;
        // Until the first register has answered, the link cannot know which register to clear, so
        // the clear has to wait for the reading.
        std::size_t laterExchanges; // for the second reading and on
    };
    const Case cases[] = {
        {"primary", CEcSimulator::KeyRegister::Primary, 1},
        {"fallback", CEcSimulator::KeyRegister::Fallback, 3}, // read, read the other, clear
    };
    for (const Case &c : cases) {
        auto ec = std::make_shared<CEcSimulator>();
        ec->SetKeyRegister(c.where);
        auto recording = std::make_shared<CRecordingDevice>(ec);
        CPanelLink link(ec, recording, kWindowsXp);
        link.DetectSystem();
        link.Open();
        // The middle reading has no keys pressed. Zero is still an answer, so it must not send the
        // link back to separate exchanges.
        for (std::uint8_t pressed : {0x02, 0x00, 0x14}) {
            recording->exchanges.clear();
            ec->PressKeys(pressed);
            link.ReadKeys();
            EXPECT_EQ(link.KeyFlags(), pressed) << c.name;
            EXPECT_EQ(ec->KeyFlags(), 0) << c.name;
        }
        // The list is emptied before each reading, so this counts the third one alone.
        EXPECT_EQ(recording->exchanges.size(), c.laterExchanges) << c.name;
        EXPECT_EQ(recording->exchanges.back().back(), kPanelKeyClear) << c.name;
    }
}

TEST_F(PanelLinkTest, DriverKeysTryTheFallbackRegisterThenClear)
{
    struct Case {
        const char *name;
        CEcSimulator::KeyRegister where;
        std::uint8_t pressed;
        std::uint8_t flags;
    };
    // A register reading 0xFF counts as not answering. With every bit set in the primary one, the
    // link turns to the fallback, finds 0xFF there too and reports no keys, yet the pressed keys
    // are still cleared.
    const Case cases[] = {
        {"primary", CEcSimulator::KeyRegister::Primary, 0x0A, 0x0A},
        {"fallback", CEcSimulator::KeyRegister::Fallback, 0x12, 0x12},
        {"fallback, no keys", CEcSimulator::KeyRegister::Fallback, 0x00, 0x00},
        {"every bit", CEcSimulator::KeyRegister::Primary, 0xFF, 0x00}, // 0xFF on both reads as nothing
    };
    for (const Case &c : cases) {
        ec->SetKeyRegister(c.where);
        CPanelLink link = MakeLink(kWindowsXp);
        ec->PressKeys(c.pressed);
        link.SetKeyFlags(0x80);
        link.ReadKeys();
        EXPECT_EQ(link.KeyFlags(), c.flags) << c.name;
        EXPECT_EQ(ec->KeyFlags(), 0) << c.name;
        // The rows share one device, so it is closed here for the next link to open it afresh.
        link.Close();
    }
}

TEST_F(PanelLinkTest, DriverKeysAreNotReadWhenTheControllerDidNotAnswer)
{
    // The controller is away just while the link opens and comes back afterwards. m_answers keeps
    // the result of that probe, so the reading is skipped and the old flags stay at 0x40 instead
    // of becoming 0.
    ec->SetPresent(false);
    CPanelLink link = MakeLink(kWindowsXp);
    ec->SetPresent(true);
    ec->PressKeys(0x02);
    link.SetKeyFlags(0x40);
    link.DriverReadKeys();
    EXPECT_EQ(link.KeyFlags(), 0x40);
    link.DriverClearKeys(); // the clear still goes
    EXPECT_EQ(ec->KeyFlags(), 0);
}

TEST_F(PanelLinkTest, AFailedKeyReadGivesNoKeys)
{
    auto failing = std::make_shared<CFailingDevice>();
    CPanelLink link(ec, failing, kWindowsXp);
    link.DetectSystem();
    link.Open();
    // The probe fails on this device and leaves m_answers at 0, with which ReadKeys would skip the
    // reading and the failure under test would not happen.
    link.m_answers = 1; // as if the probe had been answered
    link.SetKeyFlags(0x08);
    link.ReadKeys();
    EXPECT_EQ(link.KeyFlags(), 0);
    // The failed read is not tried again, and the clear goes out all the same.
    EXPECT_EQ(failing->calls[kPanelKeyRead], 1);
    EXPECT_EQ(failing->calls[kPanelKeyClear], 1);
}

} // namespace
