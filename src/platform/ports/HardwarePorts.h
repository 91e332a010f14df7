#pragma once

#include "platform/ports/PortAccess.h"

#include <cstdint>
#include <thread>

// The machine's real I/O ports, limited to the ones the panel uses: 0x62, 0x66, 0x040F-0x0410 and
// 0x0C12-0x0C13. Access is granted by ioperm on first use, which needs root (CAP_SYS_RAWIO) on x86; where it
// is refused, or on another architecture, every read gives all ones and writes are dropped, as if no
// controller were there. The kernel grants ports per thread, so only the thread that made the first access
// reaches the hardware; other threads see no controller.
//
// Reads and writes are single port instructions; nothing blocks.
class CHardwarePorts : public CPortAccess
{
  public:
    CHardwarePorts() = default;
    ~CHardwarePorts() override;
    CHardwarePorts(const CHardwarePorts &) = delete;
    CHardwarePorts &operator=(const CHardwarePorts &) = delete;

    // Requests the ports if not done yet; true when this thread may use them.
    bool Available();
    // errno of the failed request, 0 when none failed.
    int Error() const { return m_error; }

    std::uint8_t ReadByte(std::uint16_t port) override;
    std::uint16_t ReadWord(std::uint16_t port) override;
    void WriteByte(std::uint16_t port, std::uint8_t value) override;

    // One of the panel's ports.
    static bool IsPanelPort(std::uint16_t port);

  private:
    enum class Grant { Untried, Granted, Refused };
    Grant m_grant = Grant::Untried;
    int m_error = 0;
    std::thread::id m_owner;
};
