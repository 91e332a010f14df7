// What the player's parts ask of its window: the transport rules show their
// results on the skin and the readouts, the panel presenter reads the flags
// and runs the panel keys' operations, and the playlist window sets the
// current path and its shown flag.
#include "app/PlayerDlg.h"

#include "playlist/PlaylistDlg.h"
#include "playlist/PlaylistModel.h"
#include "slider/SkinSlider.h"
#include "settings/PlaybackSettings.h"

// ---- The transport rules' view ----

// An empty text clears the readout to 00:00.
void CPlayerDlg::ShowElapsed(const std::string &text)
{
    if (!m_timeReadout)
        return;
    if (text.empty()) {
        m_timeReadout->m_fractional = false;
        m_timeReadout->m_value = 0.0f;
        m_timeReadout->SetDisplayText("00:00");
    } else {
        m_timeReadout->SetDisplayText(text);
    }
}

// The position's value for the bar; the text follows with ShowElapsed.
void CPlayerDlg::ShowPosition(double positionMs)
{
    if (!m_timeReadout)
        return;
    m_timeReadout->m_value = static_cast<float>(positionMs * 0.001);
    m_timeReadout->m_fractional = true;
    m_timeReadout->ShowFloat(m_timeReadout->m_value);
}

void CPlayerDlg::PrepareTimeReadout(float lengthSeconds)
{
    if (!m_timeReadout)
        return;
    m_timeReadout->m_rangeMin = 0.0f;
    m_timeReadout->m_rangeMax = lengthSeconds;
    m_timeReadout->SetPosition(0.0f);
}

// Track starts accept seek drags; the stop refuses them.
void CPlayerDlg::AllowSeekDrag(bool allowed)
{
    if (m_timeReadout)
        m_timeReadout->m_dragEnabled = allowed;
}

void CPlayerDlg::StartPositionTimer()
{
    m_positionResting = false;
    m_positionTimer.start(kPositionPeriodMs);
}

void CPlayerDlg::StopPositionTimer()
{
    m_positionResting = false;
    m_positionTimer.stop();
}

void CPlayerDlg::RedrawList()
{
    m_playlist->RedrawList();
}

// The image's latch follows the refused mode.
void CPlayerDlg::ModeRefused(EMode mode)
{
    (mode == EMode::RepeatOne ? m_imgRepeatOne : mode == EMode::RepeatAll ? m_imgRepeatAll : m_imgShuffle)
        .ClearLatch();
}

bool CPlayerDlg::AddFiles()
{
    return m_playlist->AddFiles();
}

void CPlayerDlg::Notify(IPlayerNotices::EChange change)
{
    if (change == IPlayerNotices::EChange::State)
        WakePositionTimer();
    // The list marks the entry that plays, which the selection may leave.
    if (change == IPlayerNotices::EChange::Track || change == IPlayerNotices::EChange::State)
        m_playlist->ShowPlaying(State().m_playing, State().m_currentPath);
    if (m_notices)
        m_notices->OnPlayerChange(change);
}

// ---- The panel presenter's player ----

IPanelPlayer::SFlags CPlayerDlg::PanelFlags() const
{
    const SPlayerState &s = State();
    return {s.m_playing, s.m_paused, s.m_repeatOne, s.m_repeatAll, s.m_shuffle};
}

int CPlayerDlg::PanelTrackNumber() const
{
    return m_playlist->Model().GetCurrent() + 1;
}

void CPlayerDlg::RunPanelCommand(EKeyCommand command)
{
    switch (command) {
    case EKeyCommand::Play:
        PlayCurrent();
        break;
    case EKeyCommand::Pause:
        TogglePause();
        break;
    case EKeyCommand::Stop:
        StopTrack();
        break;
    case EKeyCommand::Next:
        NextTrack();
        break;
    case EKeyCommand::Previous:
        PreviousTrack();
        break;
    case EKeyCommand::RepeatOne:
        ToggleRepeatOne();
        break;
    case EKeyCommand::RepeatAll:
        ToggleRepeatAll();
        break;
    case EKeyCommand::Shuffle:
        ToggleShuffle();
        break;
    }
}

void CPlayerDlg::ToggleModeImage(EKeyCommand mode)
{
    if (mode == EKeyCommand::RepeatOne)
        m_imgRepeatOne.Toggle();
    else if (mode == EKeyCommand::RepeatAll)
        m_imgRepeatAll.Toggle();
    else if (mode == EKeyCommand::Shuffle)
        m_imgShuffle.Toggle();
}

void CPlayerDlg::RepaintPictures()
{
    RefreshPictures();
    repaint();
}

// ---- The playlist window's host ----

void CPlayerDlg::SetPlaylistShown(int shown)
{
    m_transport.SetPlaylistShown(shown != 0);
}

void CPlayerDlg::SetCurrentPath(const std::string &path)
{
    m_transport.SetCurrentPath(path);
}

void CPlayerDlg::ReleasePlaylistButton()
{
    m_imgList.ClearLatch();
    m_imgList.SetOffImage(kBitmapListOff, 'L');
}

// Remembered at once, with the other settings.
void CPlayerDlg::SetGapless(bool on)
{
    m_transport.SetGapless(on);
    SPlaybackSettings settings = LoadPlaybackSettings(QString::fromStdString(m_platform.m_settingsPath));
    settings.m_gapless = on;
    SavePlaybackSettings(QString::fromStdString(m_platform.m_settingsPath), settings);
}

void CPlayerDlg::SetReplayGain(const SReplayGainSetting &setting)
{
    m_transport.SetReplayGain(setting);
    SPlaybackSettings settings = LoadPlaybackSettings(QString::fromStdString(m_platform.m_settingsPath));
    settings.m_replayGain = setting;
    SavePlaybackSettings(QString::fromStdString(m_platform.m_settingsPath), settings);
}

bool CPlayerDlg::PlayerKey(int key, int modifiers, bool autoRepeat)
{
    return OnKey(key, Qt::KeyboardModifiers(modifiers), autoRepeat);
}
