#pragma once

#include "platform/device/PanelProtocol.h"

#include <cstdint>
#include <functional>

class CPortAccess;

// The panel driver's rules: carries out the five control codes over a port access, and only what a panel
// needs. Key flag reads of ports 0x040F and 0x0C12 only; command writes of 0xC1 to 0xC8 only; a data write
// only right after an accepted command (status reads may come between). Anything else is answered with an
// error result and never reaches the ports.
//
// Each client keeps a Session. Not thread-safe; the port access is borrowed and must outlive the driver.
class CPanelDriver
{
  public:
    struct Session {
        int pendingCommand = -1; // the accepted command still waiting for its data byte
    };

    // Told of every command that reached the ports: with its data byte, or with -1 when it was sent alone
    // (the next request was not its data write, or the session ended).
    using CommandObserver = std::function<void(std::uint8_t command, int data)>;

    explicit CPanelDriver(CPortAccess &ports, CommandObserver observer = {});

    PanelAnswer Handle(Session &session, const PanelRequest &request);
    // The client has gone: a command still waiting for data was sent alone.
    void EndSession(Session &session);

  private:
    void SettlePending(Session &session);
    PanelAnswer KeyClear();

    CPortAccess &m_ports;
    CommandObserver m_observer;
    // The controller's ports are shared by every session: only the session
    // that wrote the last command may follow it with a data byte.
    Session *m_commandOwner = nullptr;
};
