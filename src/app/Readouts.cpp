// The player's two readouts: the time readout, which shows the elapsed time
// and seeks when dragged, and the volume readout, which shows and sets the
// master volume. Both sit over placeholders of the dialog table.
#include "app/PlayerDlg.h"

#include "platform/res/Resources.h"
#include "slider/SkinSlider.h"
#include "widgets/StaticControl.h"

#include <algorithm>
#include <cmath>

namespace
{
// The largest whole-second target whose milliseconds fit the seek command.
constexpr double kMaxSeekSeconds = 2147483.0;

CSkinSlider *MakeReadout(CPlayerDlg &player, CMixerLayer *mixer, int placeholder)
{
    auto *readout = new CSkinSlider(mixer, &player);
    readout->setGeometry(CSkinSlider::GetControlRect(LoadDialogTemplate(102), placeholder));
    readout->show();
    readout->raise();
    return readout;
}
} // namespace

void CPlayerDlg::SetUpTimeReadout()
{
    if (m_timeReadout)
        return;
    m_timeReadout = MakeReadout(*this, m_platform.m_mixer.get(), kTimeControl);
    CSkinSlider &time = *m_timeReadout;
    time.m_minChars = 8;
    time.SetDisplayFormat("%5.2f");
    time.m_segmentColor = Rgb(106, 255, 255);
    time.m_backgroundColor = Rgb(0, 0, 0);
    time.m_bar.SetBaseColor(Rgb(215, 103, 218));
    time.update();
    time.m_dragEnabled = false;
    time.m_mode = CSkinSlider::ModeSeek;
    time.m_rangeMin = time.m_rangeMax = time.m_value = 0.0f;
    time.m_fractional = false;
    time.SetDisplayText("00:00");
    // The tick must not overwrite the readout while it is dragged.
    time.m_onSeekDrag = [this] { StopPositionTimer(); };
    time.m_onSeekRelease = [this](double seconds) { SeekTo(seconds); };
}

void CPlayerDlg::SetUpVolumeReadout()
{
    if (m_volumeReadout)
        return;
    // The readout takes the placeholder's place, text and all.
    if (CStaticControl *placeholder = Control(kVolumeControl))
        placeholder->hide();
    m_volumeReadout = MakeReadout(*this, m_platform.m_mixer.get(), kVolumeControl);
    m_volumeReadout->m_minChars = 5;
    m_volumeReadout->SetDisplayFormat("%5d");
    // Other programs change the master volume too (media keys, the desktop's
    // volume control); the readout follows them. Following first lets the
    // load read through the mixer the follower holds open.
    m_volumeReadout->FollowMasterVolume();
    m_volumeReadout->LoadMasterVolume();
    m_volumeReadout->m_mode = CSkinSlider::ModeVolume;
}

void CPlayerDlg::AllowSeekDrag(bool allowed)
{
    if (m_timeReadout)
        m_timeReadout->m_dragEnabled = allowed;
}

void CPlayerDlg::PrepareTimeReadout()
{
    if (!m_timeReadout)
        return;
    m_timeReadout->m_rangeMin = 0.0f;
    m_timeReadout->m_rangeMax = m_trackLength;
    m_timeReadout->SetPosition(0.0f);
}

void CPlayerDlg::ShowPositionOnReadout(double positionMs)
{
    if (!m_timeReadout)
        return;
    m_timeReadout->m_value = static_cast<float>(positionMs * 0.001);
    m_timeReadout->m_fractional = true;
    m_timeReadout->ShowFloat(m_timeReadout->m_value);
}

// The elapsed-time text of the last position; an empty text clears the
// readout to 00:00.
void CPlayerDlg::ShowElapsed(const std::string &text)
{
    m_elapsedText = text;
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

void CPlayerDlg::SeekTo(double seconds)
{
    // No seek to a closed device: the position timer stays off.
    if (m_playing == 0 || std::isnan(seconds))
        return;
    const std::string command = SeekCommand(std::clamp(seconds, 0.0, kMaxSeekSeconds));
    // Playing from a position resumes a paused track.
    if (m_paused == 1) {
        IndicatePlaying();
        m_paused = 0;
    }
    m_platform.m_media->SendString(command, nullptr, 0, nullptr);
    StartPositionTimer();
    Notify(IPlayerNotices::EChange::Seeked);
    Notify(IPlayerNotices::EChange::State);
}

void CPlayerDlg::StepVolume(int notches)
{
    if (!m_volumeReadout)
        return;
    m_volumeReadout->StepMasterVolume(notches);
    Notify(IPlayerNotices::EChange::Volume);
}
