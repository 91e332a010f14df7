#pragma once

#include "platform/device/PanelDevice.h"
#include "platform/device/PanelDriver.h"

#include <memory>

class CPortAccess;

// The panel device without a daemon: the driver's rules run in this process over a port access, typically
// the controller simulator. Shares ownership of the port access. Calls never block.
class CLocalPanelDevice : public CPanelDevice
{
  public:
    explicit CLocalPanelDevice(std::shared_ptr<CPortAccess> ports);
    ~CLocalPanelDevice() override;

    bool Open() override;
    void Close() override;
    bool IsOpen() const override { return m_open; }
    bool Control(std::uint32_t code, std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                 std::size_t &returned) override;

  private:
    std::shared_ptr<CPortAccess> m_ports;
    CPanelDriver m_driver;
    CPanelDriver::Session m_session;
    bool m_open = false;
};
