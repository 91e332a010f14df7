/*
 * Picks port access or device calls from a version record, then carries command bytes and key
 * flags over that route. DetectSystem must run before Open, since Open and the later calls branch
 * on m_portMode. On the port route a controller found busy means the send is dropped, with no
 * retry. On the driver route DriverSendAll splits sends into bytes and DriverStep moves each one,
 * with Judge and Poll reading the controller's state and ahead passing an early status read on to
 * the next byte. Key reads on both routes end in m_keyFlags.
 */
#include "panel/PanelLink.h"

#include "platform/device/PanelDevice.h"
#include "platform/device/PanelProtocol.h"
#include "platform/device/SocketPanelDevice.h"
#include "platform/ports/EcPorts.h"
#include "platform/ports/HardwarePorts.h"
#include "platform/ports/PortAccess.h"

#include <array>
#include <cstdio>
#include <sys/utsname.h>
#include <thread>

CPanelLink::CPanelLink(std::shared_ptr<CPortAccess> ports, std::shared_ptr<CPanelDevice> device, VersionRecord version,
                       SleepFunction sleep)
    : m_device(std::move(device)), m_ports(std::move(ports)), m_version(version), m_sleep(std::move(sleep))
{
    // The other methods use ports, device and sleep without a null test, so all three must be set
    // before the constructor ends.
    if (!m_ports)
        m_ports = std::make_shared<CHardwarePorts>();
    if (!m_device)
        m_device = std::make_shared<CSocketPanelDevice>();
    if (!m_sleep)
        m_sleep = [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); };
}

CPanelLink::SystemChoice CPanelLink::DetectSystem(const VersionRecord &record)
{
    // Only a Windows version number means anything here; any other system takes the driver link.
    if (!record.available || record.platformId < kPlatformWin32s || record.platformId > kPlatformWinCe)
        return {0, 0};
    // Two digits each keep the combined number unambiguous: 4.10 becomes 410, while a minor of 100
    // would run into the next major.
    if (record.major > 99 || record.minor > 99)
        return {0, 0};
    int version = static_cast<int>(record.major * 100 + record.minor);
    // Windows 95 and NT 4.0 both report 4.00, so 400 alone cannot choose. NT's becomes 401 and
    // takes the driver link; 95 stays 400 and gets the ports.
    if (record.platformId == kPlatformWin32Nt && version == 400)
        version = 401;
    switch (version) {
    case 400:
    case 410:
    case 490:
        return {version, 1};
    case 351:
    case 401:
    case 500:
    case 501:
        return {version, 0};
    default:
        return {0, 0};
    }
}

CPanelLink::VersionRecord CPanelLink::HostVersion()
{
    VersionRecord record;
    record.platformId = kPlatformLinux;
    utsname name{};
    // Only the two leading numbers count: a release of "6.1.0-13" gives 6 and 1. If this fails the
    // record stays unavailable, which leads DetectSystem to the driver link just as the Linux
    // platform number does.
    if (uname(&name) == 0 && std::sscanf(name.release, "%u.%u", &record.major, &record.minor) == 2)
        record.available = true;
    return record;
}

void CPanelLink::DetectSystem()
{
    const SystemChoice choice = DetectSystem(m_version);
    m_osVersion = choice.osVersion;
    m_portMode = choice.portMode;
}

void CPanelLink::Open()
{
    // The port link counts as open even when nobody answers; only m_answers tells the two cases
    // apart.
    if (m_portMode) {
        m_open = 1;
        m_answers = m_ports->ReadByte(kEcStatusPort) != 0xFF ? 1 : 0;
        return;
    }
    if (!m_device->Open()) {
        m_open = 0;
        m_answers = 0;
        return;
    }
    m_open = 1;
    // Starts as all ones, the value for no controller, and DriverCall leaves it alone when it
    // fails.
    std::uint8_t status = 0xFF;
    m_answers = DriverCall(kPanelStatusRead, {}, &status) && status != 0xFF ? 1 : 0;
}

void CPanelLink::Close()
{
    if (m_device->IsOpen())
        m_device->Close();
}

void CPanelLink::Send(std::uint8_t command, std::uint8_t data)
{
    const SSend send{command, data};
    SendAll({&send, 1});
}

void CPanelLink::SendAll(std::span<const SSend> sends)
{
    if (!m_portMode) {
        DriverSendAll(sends);
        return;
    }
    for (const SSend &send : sends)
        PortSend(send.command, send.data);
}

bool CPanelLink::PortWaitInputClear(int polls)
{
    // The limit is a number of port reads, not a time, so a controller that stays busy cannot hold
    // the window thread forever.
    for (int i = 0; i < polls; ++i) {
        if (!(m_ports->ReadByte(kEcStatusPort) & kEcInputFull))
            return true;
    }
    return false;
}

void CPanelLink::PortSend(std::uint8_t command, std::uint8_t data)
{
    const std::uint8_t status = m_ports->ReadByte(kEcStatusPort);
    if (data == kNoData) {
        // A controller that is absent reads 0xFF, which looks busy: nothing is written then.
        if (status & (kEcOutputFull | kEcInputFull))
            return;
        m_ports->WriteByte(kEcCommandPort, command);
        PortWaitInputClear(4096);
        return;
    }
    if (status == 0xFF || (status & (kEcOutputFull | kEcInputFull)))
        return;
    m_ports->WriteByte(kEcCommandPort, command);
    // The data byte may only follow once the controller has taken the command. If the buffer is
    // still full after 2048 reads, the data byte is not written.
    if (!PortWaitInputClear(2048))
        return;
    m_ports->WriteByte(kEcDataPort, data);
    PortWaitInputClear(4096);
}

bool CPanelLink::DriverCall(std::uint32_t code, std::span<const std::uint8_t> input, std::uint8_t *result)
{
    std::array<std::uint8_t, 4> output{};
    std::size_t returned = 0;
    if (!m_device->Control(code, input, output, returned))
        return false;
    // Without a result pointer the call's success is enough, as for the key clear. With one, a
    // call that returned no byte counts as failed and *result keeps its old value.
    if (!result)
        return true;
    if (returned < 1)
        return false;
    *result = output[0];
    return true;
}

// A failed read counts as busy; all ones is nobody at the port.
CPanelLink::EStatus CPanelLink::Judge(bool done, std::size_t returned, std::uint8_t status)
{
    if (!done || returned < 1)
        return EStatus::Busy;
    // This test must come before the busy test: 0xFF has the input-full bit set too, and would
    // otherwise be polled to the limit as a busy controller.
    if (status == 0xFF)
        return EStatus::Absent;
    return status & kEcInputFull ? EStatus::Busy : EStatus::Ready;
}

CPanelLink::EStatus CPanelLink::Poll(int done)
{
    // done is the number of reads the caller has already spent on this wait, so the total stays at
    // kReadyPolls: Poll(2) makes at most 799 of the 801.
    for (int i = done; i < kReadyPolls; ++i) {
        // A device that has gone away will not become ready.
        if (!m_device->IsOpen())
            return EStatus::Busy;
        std::uint8_t status = 0;
        const bool read = DriverCall(kPanelStatusRead, {}, &status);
        const EStatus found = Judge(read, read ? 1 : 0, status);
        if (found != EStatus::Busy)
            return found;
    }
    return EStatus::Busy;
}

int CPanelLink::WaitReady()
{
    // Busy to the end and absent both come out as 0xFF here; DriverStep calls Poll itself because
    // it treats them differently.
    return Poll(0) == EStatus::Ready ? 0 : 0xFF;
}

bool CPanelLink::DriverStep(std::uint32_t code, std::span<const std::uint8_t> input, bool next, EStatus &ahead)
{
    for (int round = 0; round < kDriverRounds && m_device->IsOpen(); ++round) {
        // The wait before the write, unless the last write's calls already read the status for it.
        EStatus before = ahead;
        // The finding is good for one wait only. It is cleared at once so that a further round, or
        // the next byte, does not rely on an old status.
        ahead = EStatus::None;
        if (before == EStatus::None)
            before = Poll(0);
        else if (before == EStatus::Busy)
            before = Poll(1);
        if (before == EStatus::Absent)
            return false;
        // Still busy after a full wait: the round is used up without a write and without the
        // sleep.
        if (before != EStatus::Ready)
            continue;
        // The write and the wait after it. Its second read is made at once when a byte follows: if the first
        // read finds the controller ready, it is the next byte's first.
        std::array<std::uint8_t, 4> first{};
        std::array<std::uint8_t, 4> second{};
        CPanelDevice::SCall calls[] = {
            {code, input, {}}, {kPanelStatusRead, {}, first}, {kPanelStatusRead, {}, second}};
        // The third call is included only when another byte follows; otherwise its entry is not
        // made and must not be judged.
        m_device->ControlAll(std::span(calls, next ? 3 : 2));
        EStatus after = Judge(calls[1].done, calls[1].returned, first[0]);
        if (after == EStatus::Ready) {
            // The first read ended this byte's wait, so the second belongs to the next byte. If it
            // says busy, the next step goes on with Poll(1), one read being spent.
            if (next)
                ahead = Judge(calls[2].done, calls[2].returned, second[0]);
            return true;
        }
        // Here the second read is still part of this byte's own wait. ahead stays None, so the
        // next byte starts its wait from the beginning.
        if (after == EStatus::Busy && next)
            after = Judge(calls[2].done, calls[2].returned, second[0]);
        // One or two reads came with the write, and they count towards this wait's limit.
        if (after == EStatus::Busy)
            after = Poll(next ? 2 : 1);
        if (after == EStatus::Ready)
            return true;
        if (after == EStatus::Absent)
            return false;
        // Not taken in time: wait, then write it again.
        if (m_device->IsOpen())
            m_sleep(kRetryWait);
    }
    return false;
}

void CPanelLink::DriverSend(std::uint8_t command, std::uint8_t data)
{
    const SSend send{command, data};
    DriverSendAll({&send, 1});
}

void CPanelLink::DriverSendAll(std::span<const SSend> sends)
{
    EStatus ahead = EStatus::None;
    for (std::size_t i = 0; i < sends.size(); ++i) {
        const bool more = i + 1 < sends.size();
        // A send is one or two steps. Two sends with data make four steps, and next is true for
        // the first three, false for the last.
        const bool withData = sends[i].data != kNoData;
        const std::array<std::uint8_t, 4> commandWord{sends[i].command, 0, 0, 0};
        // A command that was not taken skips its data byte, which would have no command to belong
        // to; the sends after it are still tried. The reset matters when the device is closed, as
        // DriverStep then returns without using up ahead.
        if (!DriverStep(kPanelCommandWrite, commandWord, withData || more, ahead)) {
            ahead = EStatus::None;
            continue;
        }
        if (!withData)
            continue;
        const std::array<std::uint8_t, 1> dataByte{sends[i].data};
        if (!DriverStep(kPanelDataWrite, dataByte, more, ahead))
            ahead = EStatus::None;
    }
}

void CPanelLink::PortReadKeys()
{
    std::uint16_t port = kKeyFlagPort;
    std::uint16_t word = m_ports->ReadWord(port);
    // All ones means no register answers at this port, so the other one is tried. If that reads
    // the same, the flags are 0. The clear below goes to the port tried last.
    if (word == 0xFFFF) {
        port = kKeyFlagPortAlt;
        word = m_ports->ReadWord(port);
    }
    m_keyFlags = word == 0xFFFF ? 0 : static_cast<std::uint8_t>(word & 0xFF);
    m_ports->WriteByte(port, 0);
}

void CPanelLink::PortClearKeys()
{
    std::uint16_t port = kKeyFlagPort;
    if (m_ports->ReadWord(port) == 0xFFFF) {
        port = kKeyFlagPortAlt;
        m_ports->ReadByte(port);
    }
    m_ports->WriteByte(port, 0);
}

void CPanelLink::DriverReadKeys()
{
    if (!m_answers)
        return;
    // The port number goes to the device low byte first: 0x040F as 0x0F, 0x04.
    const std::array<std::uint8_t, 2> primary{kKeyFlagPort & 0xFF, kKeyFlagPort >> 8};
    std::uint8_t flags = 0;
    if (!DriverCall(kPanelKeyRead, primary, &flags)) {
        m_keyFlags = 0;
        return;
    }
    m_keyFlags = flags;
    // A value other than all ones proves the first register is in use. m_keysAtPrimary then stays
    // set, and ReadKeys can join read and clear from then on.
    if (flags != 0xFF) {
        m_keysAtPrimary = true;
        return;
    }
    m_keyFlags = ReadFallbackKeys();
}

std::uint8_t CPanelLink::ReadFallbackKeys()
{
    const std::array<std::uint8_t, 2> fallback{kKeyFlagPortAlt & 0xFF, kKeyFlagPortAlt >> 8};
    std::uint8_t flags = 0;
    // All ones or a failed call must not pass as flags, since every key bit would then look
    // pressed.
    if (!DriverCall(kPanelKeyRead, fallback, &flags) || flags == 0xFF)
        flags = 0;
    return flags;
}

void CPanelLink::DriverClearKeys()
{
    const std::array<std::uint8_t, 1> zero{0};
    DriverCall(kPanelKeyClear, zero, nullptr);
}

void CPanelLink::ReadKeys()
{
    if (m_portMode) {
        PortReadKeys();
        return;
    }
    // Until the first register has proved itself, the read must finish before the clear, because
    // the fallback register may still have to be read.
    if (!m_answers || !m_keysAtPrimary) {
        DriverReadKeys();
        DriverClearKeys();
        return;
    }
    // The register at 0x040F is known to be the one in use, so the clear goes with the read. Should it
    // once read all ones, the other register is read after the clear rather than before it.
    const std::array<std::uint8_t, 2> primary{kKeyFlagPort & 0xFF, kKeyFlagPort >> 8};
    const std::array<std::uint8_t, 1> zero{0};
    std::array<std::uint8_t, 4> flags{};
    CPanelDevice::SCall calls[] = {{kPanelKeyRead, primary, flags}, {kPanelKeyClear, zero, {}}};
    m_device->ControlAll(calls);
    // A failed read gives no keys rather than the flags of an earlier tick.
    if (!calls[0].done || calls[0].returned < 1)
        m_keyFlags = 0;
    else if (flags[0] != 0xFF)
        m_keyFlags = flags[0];
    else
        m_keyFlags = ReadFallbackKeys();
}
