// What the two timers decide: the 1-second tick reads the position, shows it
// and finds the end of the track; the 650 ms tick counts the playlist
// window's auto-hide down.
#include "app/Transport.h"

#include "panel/PanelPresenter.h"
#include "platform/media/MediaCodes.h"

#include <cstdio>

std::string CTransport::ElapsedText(int minutes, int seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d:%s%d", minutes, seconds < 10 ? "0" : "", seconds);
    return text;
}

void CTransport::ShowElapsed(const std::string &text)
{
    m_state.m_elapsedText = text;
    m_view.ShowElapsed(text);
}

void CTransport::UpdatePosition()
{
    if (m_state.m_paused)
        return;
    TakeLateTrackInfo();
    const SPlaybackStatus status = m_platform.m_media->Status();
    if (m_state.m_trackLengthPending && TakeTrackLength(status)) {
        m_view.Notify(IPlayerNotices::EChange::Track); // the desktop hears the length that came late
        if (status.error == kMediaOk)
            PrepareContinuation();
    }
    // An entry that failed is passed over by the end test below, as it reads ended at once; a failed output
    // has stopped the player.
    if (CheckPlaybackError(status) && !m_state.m_playing)
        return;
    const double positionMs = status.positionMs;
    const int whole = static_cast<int>(positionMs * 0.001);
    const int minutes = whole / 60;
    const int seconds = whole % 60;
    m_view.ShowPosition(positionMs);
    ShowElapsed(ElapsedText(minutes, seconds));
    m_panel.SendStatus(minutes, seconds);
    if (!m_state.m_trackLengthPending && TrackEnded(positionMs, m_state.m_trackLengthMs, m_state.m_trackLength)) {
        // A queued continuation is announced within milliseconds of the end; one tick's grace before the
        // end test starts it itself.
        if (m_state.m_queuedIndex >= 0 && !m_state.m_queuedEndSeen) {
            m_state.m_queuedEndSeen = true;
            return;
        }
        m_view.StopPositionTimer();
        ShowElapsed({});
        m_panel.ResetTime();
        if (m_state.m_queuedIndex >= 0)
            StartQueuedEntry();
        else
            AdvanceAtEnd();
    }
}

// Lengths from 32768 s up round by more than the 1 ms margin as 32-bit
// seconds (up to 1.95 ms above 32768 s), and a track would never be found
// ended: there the replies are compared in milliseconds. Shorter lengths end
// exactly as they always have.
bool CTransport::TrackEnded(double positionMs, double lengthMs, float lengthSeconds)
{
    if (lengthMs < 32768000.0)
        return (positionMs + 1.0) * 0.001 >= lengthSeconds;
    return positionMs + 1.0 >= lengthMs;
}

// The countdown runs from the start and after every hide by the countdown's
// own end; showing or hiding the window by hand ends it.
CTransport::SAutoHideStep CTransport::AutoHideTick()
{
    int &count = m_state.m_autoHideCount;
    if (count == 5) {
        count = 6;
        return {SAutoHideStep::EAction::Hide, 0};
    }
    if (count < 5) {
        ++count;
        return {SAutoHideStep::EAction::Count, 6 - count};
    }
    return {};
}

bool CTransport::EndAutoHide()
{
    if (m_state.m_autoHideCount >= 5)
        return false;
    m_state.m_autoHideCount = 6;
    return true;
}
