// The player's output to the notebook's panel: the indicator byte, the elapsed
// time and track number, and the start-up and good-bye sequences. Without a
// usable link nothing is sent and the indicator state is left alone.
#include "app/PlayerDlg.h"

#include "playlist/PlaylistModel.h"

namespace {
constexpr int kBlinkBit = 0x40;
}

bool CPlayerDlg::PanelUsable() const
{
    return m_panel.Usable();
}

void CPlayerDlg::PanelSend(int command, int data)
{
    if (PanelUsable())
        m_panel.Send(static_cast<std::uint8_t>(command), static_cast<std::uint8_t>(data));
}

void CPlayerDlg::SendIndicators()
{
    PanelSend(0xC5, m_indicators);
}

void CPlayerDlg::IndicatePlaying()
{
    if (!PanelUsable())
        return;
    if (m_playing == 0 && m_paused == 0)
        m_indicators += 12;
    else if (m_playing == 1 && m_paused == 1)
        m_indicators += 8;
    SendIndicators();
}

void CPlayerDlg::SendPanelStatus(int minutes, int seconds)
{
    if (!PanelUsable())
        return;
    const int n = Playlist().GetCurrent() + 1;
    PanelSend(0xC6, seconds);
    PanelSend(0xC7, minutes);
    if (m_blinkOn == 1) {
        m_indicators -= kBlinkBit;
        m_blinkOn = 0;
    } else {
        m_indicators += kBlinkBit;
        m_blinkOn = 1;
    }
    SendIndicators();
    if (n < 100) {
        PanelSend(0xC3, n);
        PanelSend(0xC4, 0);
    } else if (n < 1000) {
        PanelSend(0xC3, n % 256);
        PanelSend(0xC4, n / 256);
    }
}

void CPlayerDlg::ResetPanelTime()
{
    if (!PanelUsable())
        return;
    PanelSend(0xC6, 0);
    PanelSend(0xC7, 0);
    if (m_blinkOn == 0) {
        m_indicators += kBlinkBit;
        SendIndicators();
        m_blinkOn = 1;
    }
}

// Keys pressed before the start are dropped.
void CPlayerDlg::PanelStartup()
{
    if (!PanelUsable())
        return;
    if (m_panel.m_portMode) {
        m_panel.PortClearKeys();
    } else {
        m_panel.DriverReadKeys();
        m_panel.DriverClearKeys();
    }
    PanelSend(0xC1, 3);
    PanelSend(0xC2, 1);
    m_indicators += 4;
    SendIndicators();
    ResetPanelTime();
}

void CPlayerDlg::PanelGoodbye(int portData)
{
    PanelSend(0xC8, 0);
    PanelSend(0xC1, m_panel.m_portMode ? portData : 0);
}
