// The panel's share of every timer tick: a refresh every fourth tick, then the
// key flags read and acted on, in a fixed order within the tick.
#include "app/PlayerDlg.h"

#include "panel/PanelKeyFlags.h"

void CPlayerDlg::PanelTick()
{
    ++m_refreshTick;
    if (!PanelUsable())
        return;
    if (m_refreshTick == 4) {
        PanelSend(0xC1, 1);
        PanelSend(0xC2, 1);
        SendIndicators();
        if (m_playing == 0) {
            m_elapsedMin = 0;
            m_elapsedSec = 0;
        }
        SendPanelStatus(m_elapsedMin, m_elapsedSec);
        m_refreshTick = 0;
    }
    if (m_panel.m_portMode) {
        m_panel.PortReadKeys();
    } else {
        m_panel.DriverReadKeys();
        m_panel.DriverClearKeys();
    }
    DispatchPanelKeys();
}

namespace {
// Switches off every mode that is on: shuffle, repeat list, repeat one.
void AllModesOff(CPlayerDlg &player)
{
    if (player.m_shuffle == 1)
        player.ToggleShuffle();
    if (player.m_repeatAll == 1)
        player.ToggleRepeatAll();
    if (player.m_repeatOne == 1)
        player.ToggleRepeatOne();
}
} // namespace

void CPlayerDlg::DispatchPanelKeys()
{
    const int flags = PanelKeyFlags;
    if (flags & kPanelKeyPlay) {
        if (m_playing == 1)
            TogglePause();
        else if (m_paused == 0)
            PlayCurrent();
    }
    if ((flags & kPanelKeyStop) && m_playing == 1)
        StopTrack();
    if (flags & kPanelKeyNext)
        NextTrack();
    if (flags & kPanelKeyPrevious)
        PreviousTrack();
    RefreshPictures();
    if (!(flags & kPanelKeyMode))
        return;
    // The mode key walks: shuffle; shuffle and repeat one; shuffle and repeat
    // list; repeat list; repeat one; no mode.
    switch (m_modeStep) {
    case 0:
        if (m_repeatOne == 1)
            ToggleRepeatOne();
        if (m_repeatAll == 1)
            ToggleRepeatAll();
        ToggleShuffle();
        m_imgShuffle.Toggle();
        m_modeStep = 1;
        break;
    case 1:
        if (m_repeatAll == 1)
            ToggleRepeatAll();
        ToggleRepeatOne();
        m_imgRepeatOne.Toggle();
        m_modeStep = 2;
        break;
    case 2:
        if (m_repeatOne == 1)
            ToggleRepeatOne();
        ToggleRepeatAll();
        m_imgRepeatAll.Toggle();
        m_modeStep = 3;
        break;
    case 3:
        AllModesOff(*this);
        ToggleRepeatAll();
        m_imgRepeatAll.Toggle();
        m_modeStep = 4;
        break;
    case 4:
        AllModesOff(*this);
        ToggleRepeatOne();
        m_imgRepeatOne.Toggle();
        m_modeStep = 5;
        break;
    default:
        AllModesOff(*this);
        m_modeStep = 0;
        break;
    }
    RefreshPictures();
    repaint();
}
