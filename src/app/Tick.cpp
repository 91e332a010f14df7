// The two timers and the position update. Both timers run every step of a
// tick; only the position timer reads the position.
#include "app/PlayerDlg.h"

#include "panel/PanelKeyFlags.h"
#include "widgets/StaticControl.h"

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
    ShowElapsed(ElapsedText(minutes, seconds));
    m_elapsedMin = minutes;
    m_elapsedSec = seconds;
    SendPanelStatus(minutes, seconds);
    if ((positionMs + 1.0) * 0.001 >= m_trackLength) {
        StopPositionTimer();
        ShowElapsed({});
        ResetPanelTime();
        AdvanceAtEnd();
    }
}

// Until the time readout arrives, its placeholder shows the elapsed time.
void CPlayerDlg::ShowElapsed(const std::string &text)
{
    m_elapsedText = text;
    if (CStaticControl *time = Control(kTimeControl)) {
        time->SetText(QString::fromStdString(text));
        time->setVisible(!text.empty());
    }
}
