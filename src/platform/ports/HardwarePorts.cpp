/*
 * Passes byte and word accesses to x86 port instructions, but only for a small table of ports
 * opened with ioperm. Each access checks the port against the table, then calls Available, which
 * makes the request once and remembers its outcome and thread. An access that fails either test
 * reads as all ones or is dropped.
 */
#include "platform/ports/HardwarePorts.h"

#include <cerrno>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define KESTROFON_HAVE_PORT_IO 1
#endif

namespace
{

struct PortRange {
    unsigned long from;
    unsigned long count;
};

constexpr PortRange kPanelPorts[] = {{0x62, 1}, {0x66, 1}, {0x040F, 2}, {0x0C12, 2}};

} // namespace

bool CHardwarePorts::IsPanelPort(std::uint16_t port)
{
    for (const PortRange &range : kPanelPorts) {
        // Half-open: 0x040F with count 2 accepts 0x040F and 0x0410 and rejects 0x0411.
        if (port >= range.from && port < range.from + range.count)
            return true;
    }
    return false;
}

CHardwarePorts::~CHardwarePorts()
{
#ifdef KESTROFON_HAVE_PORT_IO
    // ioperm changes the calling thread's permissions, so only the owner can give the ports back.
    if (m_grant == Grant::Granted && m_owner == std::this_thread::get_id()) {
        for (const PortRange &range : kPanelPorts)
            ioperm(range.from, range.count, 0);
    }
#endif
}

bool CHardwarePorts::Available()
{
    if (m_grant == Grant::Untried) {
        m_owner = std::this_thread::get_id();
#ifdef KESTROFON_HAVE_PORT_IO
        m_grant = Grant::Granted;
        for (const PortRange &range : kPanelPorts) {
            if (ioperm(range.from, range.count, 1) != 0) {
                m_error = errno;
                m_grant = Grant::Refused;
                break;
            }
        }
        // A failure part way leaves the earlier ranges open, so all are closed to keep the grant
        // all or nothing.
        if (m_grant == Grant::Refused) {
            for (const PortRange &range : kPanelPorts)
                ioperm(range.from, range.count, 0);
        }
#else
        m_error = ENOSYS;
        m_grant = Grant::Refused;
#endif
    }
    return m_grant == Grant::Granted && m_owner == std::this_thread::get_id();
}

std::uint8_t CHardwarePorts::ReadByte(std::uint16_t port)
{
#ifdef KESTROFON_HAVE_PORT_IO
    if (IsPanelPort(port) && Available())
        return inb(port);
#else
    (void)port;
#endif
    return 0xFF;
}

std::uint16_t CHardwarePorts::ReadWord(std::uint16_t port)
{
#ifdef KESTROFON_HAVE_PORT_IO
    // Both bytes must be listed: 0x0410 is refused because 0x0411 is not.
    if (IsPanelPort(port) && IsPanelPort(static_cast<std::uint16_t>(port + 1)) && Available())
        return inw(port);
#else
    (void)port;
#endif
    return 0xFFFF;
}

void CHardwarePorts::WriteByte(std::uint16_t port, std::uint8_t value)
{
#ifdef KESTROFON_HAVE_PORT_IO
    if (IsPanelPort(port) && Available())
        outb(value, port);
#else
    (void)port;
    (void)value;
#endif
}
