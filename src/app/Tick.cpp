// The two timers and the position update. Both timers run every step of a
// tick; only the position timer reads the position.
#include "app/PlayerDlg.h"

#include "panel/PanelKeyFlags.h"

#include <cstdio>

void CPlayerDlg::StartPositionTimer()
{
    m_positionTimer.start();
}

void CPlayerDlg::StopPositionTimer()
{
    m_positionTimer.stop();
}

void CPlayerDlg::OnTick(int timerId)
{
    if (m_ending)
        return;
    if (timerId == kTimerPosition)
        UpdatePosition();
    AutoHideTick();
    PanelTick();
    PanelKeyFlags = 0;
}

std::string CPlayerDlg::ElapsedText(int minutes, int seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d:%s%d", minutes, seconds < 10 ? "0" : "", seconds);
    return text;
}

void CPlayerDlg::UpdatePosition()
{
    if (m_paused == 1)
        return;
    const double positionMs = ReadStatusMs("status mpeg position");
    const int whole = static_cast<int>(positionMs * 0.001);
    const int minutes = whole / 60;
    const int seconds = whole % 60;
    ShowPositionOnReadout(positionMs);
    ShowElapsed(ElapsedText(minutes, seconds));
    m_elapsedMin = minutes;
    m_elapsedSec = seconds;
    SendPanelStatus(minutes, seconds);
    if (TrackEnded(positionMs, m_trackLengthMs, m_trackLength)) {
        StopPositionTimer();
        ShowElapsed({});
        ResetPanelTime();
        AdvanceAtEnd();
    }
}

// Lengths from 32768 s up round by more than the 1 ms margin as 32-bit
// seconds (up to 1.95 ms above 32768 s), and a track would never be found
// ended: there the replies are compared in milliseconds. Shorter lengths end
// exactly as they always have.
bool CPlayerDlg::TrackEnded(double positionMs, double lengthMs, float lengthSeconds)
{
    if (lengthMs < 32768000.0)
        return (positionMs + 1.0) * 0.001 >= lengthSeconds;
    return positionMs + 1.0 >= lengthMs;
}
