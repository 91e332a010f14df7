/*
 * Answers device control calls by passing them straight to a driver object held in the same
 * process. Opening only sets a flag; closing also ends the driver session, which settles a command
 * still waiting for its data byte.
 */
#include "platform/device/LocalPanelDevice.h"

#include <algorithm>

CLocalPanelDevice::CLocalPanelDevice(std::shared_ptr<CPortAccess> ports) : m_ports(std::move(ports)), m_driver(*m_ports)
{
}

CLocalPanelDevice::~CLocalPanelDevice()
{
    Close();
}

bool CLocalPanelDevice::Open()
{
    m_open = true;
    return true;
}

void CLocalPanelDevice::Close()
{
    if (!m_open)
        return;
    m_driver.EndSession(m_session);
    m_open = false;
}

bool CLocalPanelDevice::Control(std::uint32_t code, std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                                std::size_t &returned)
{
    returned = 0;
    if (!m_open)
        return false;
    const PanelAnswer answer = m_driver.Handle(m_session, PanelRequest{code, {input.begin(), input.end()}});
    // An answer too large for output fails the call although the driver has already carried it
    // out.
    if (answer.result != kPanelResultSuccess || answer.output.size() > output.size())
        return false;
    std::copy(answer.output.begin(), answer.output.end(), output.begin());
    returned = answer.output.size();
    return true;
}
