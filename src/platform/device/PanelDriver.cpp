/*
 * Carries out panel requests as port reads and writes, refusing those outside fixed rules. A
 * command write goes out at once and leaves its session waiting for one data byte, and
 * m_commandOwner records which session that is. The data byte, another command or the end of the
 * session closes that wait, and the observer is then told the command with its data, or with -1
 * when none came. Since m_commandOwner holds the session's address, a session must be ended before
 * it is destroyed.
 */
#include "platform/device/PanelDriver.h"

#include "platform/ports/EcPorts.h"
#include "platform/ports/PortAccess.h"

namespace
{

PanelAnswer Result(std::uint32_t result)
{
    return PanelAnswer{result, {}};
}

} // namespace

CPanelDriver::CPanelDriver(CPortAccess &ports, CommandObserver observer)
    : m_ports(ports), m_observer(std::move(observer))
{
}

void CPanelDriver::SettlePending(Session &session)
{
    if (m_commandOwner == &session)
        m_commandOwner = nullptr;
    if (session.pendingCommand < 0)
        return;
    const auto command = static_cast<std::uint8_t>(session.pendingCommand);
    // Cleared before the observer runs, so settling the same session again reports nothing twice.
    session.pendingCommand = -1;
    if (m_observer)
        m_observer(command, -1);
}

void CPanelDriver::EndSession(Session &session)
{
    SettlePending(session);
}

PanelAnswer CPanelDriver::KeyClear()
{
    // The register in use is the one that does not read all ones, as the port link decides it.
    std::uint16_t port = kKeyFlagPort;
    if (m_ports.ReadWord(kKeyFlagPort) == 0xFFFF)
        port = kKeyFlagPortAlt;
    m_ports.WriteByte(port, 0);
    return Result(kPanelResultSuccess);
}

PanelAnswer CPanelDriver::Handle(Session &session, const PanelRequest &request)
{
    const auto &in = request.input;
    switch (request.code) {
    case kPanelStatusRead:
        // Unlike the other valid requests, a status read leaves a pending command alone, so a
        // client can poll the status between command and data.
        if (!in.empty())
            break;
        return PanelAnswer{kPanelResultSuccess, {m_ports.ReadByte(kEcStatusPort)}};

    case kPanelCommandWrite: {
        if (in.size() != 4)
            break;
        // Any command, also another session's, ends the wait for a data byte.
        if (m_commandOwner)
            SettlePending(*m_commandOwner);
        SettlePending(session);
        // The command travels in the first of four bytes and the rest must be zero. By now the
        // earlier wait has ended, so even a refused command cancels it.
        if (in[1] != 0 || in[2] != 0 || in[3] != 0 || in[0] < kPanelCommandFirst || in[0] > kPanelCommandLast)
            return Result(kPanelResultAccessDenied);
        m_ports.WriteByte(kEcCommandPort, in[0]);
        session.pendingCommand = in[0];
        m_commandOwner = &session;
        return Result(kPanelResultSuccess);
    }

    case kPanelDataWrite: {
        if (in.size() != 1)
            break;
        if (session.pendingCommand < 0 || m_commandOwner != &session)
            return Result(kPanelResultAccessDenied);
        const auto command = static_cast<std::uint8_t>(session.pendingCommand);
        // One command admits one data byte: a second one finds nothing pending and is denied.
        session.pendingCommand = -1;
        m_commandOwner = nullptr;
        m_ports.WriteByte(kEcDataPort, in[0]);
        if (m_observer)
            m_observer(command, in[0]);
        return Result(kPanelResultSuccess);
    }

    case kPanelKeyRead: {
        if (in.size() != 2)
            break;
        SettlePending(session);
        // The port number arrives low byte first: 0x34, 0x12 means 0x1234. Only the two key flag
        // ports pass the check below.
        const auto port = static_cast<std::uint16_t>(in[0] | in[1] << 8);
        if (port != kKeyFlagPort && port != kKeyFlagPortAlt)
            return Result(kPanelResultAccessDenied);
        return PanelAnswer{kPanelResultSuccess, {m_ports.ReadByte(port)}};
    }

    case kPanelKeyClear:
        if (in.size() != 1)
            break;
        SettlePending(session);
        if (in[0] != 0)
            return Result(kPanelResultInvalidParameter);
        return KeyClear();

    default:
        SettlePending(session);
        return Result(kPanelResultInvalidFunction);
    }
    // A known code with the wrong input length.
    SettlePending(session);
    return Result(kPanelResultInvalidParameter);
}
