// The player's two readouts: the time readout, which shows the elapsed time
// and seeks when dragged, and the volume readout, which shows and sets the
// master volume. Both sit over placeholders of the dialog table.
#include "app/PlayerDlg.h"

#include "platform/res/Resources.h"
#include "slider/SkinSlider.h"
#include "widgets/StaticControl.h"

namespace
{
CSkinSlider *MakeReadout(CPlayerDlg &player, CMixerLayer *mixer, int placeholder)
{
    auto *readout = new CSkinSlider(mixer, &player);
    readout->setGeometry(CSkinSlider::GetControlRect(LoadDialogTemplate(kDialogPlayer), placeholder));
    readout->show();
    readout->raise();
    return readout;
}
} // namespace

void CPlayerDlg::SetUpTimeReadout()
{
    if (m_timeReadout)
        return;
    m_timeReadout = MakeReadout(*this, m_platform.m_mixer.get(), kControlTime);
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
    if (CStaticControl *placeholder = Control(kControlVolume))
        placeholder->hide();
    m_volumeReadout = MakeReadout(*this, m_platform.m_mixer.get(), kControlVolume);
    m_volumeReadout->m_minChars = 5;
    m_volumeReadout->SetDisplayFormat("%5d");
    // Other programs change the master volume too (media keys, the desktop's
    // volume control); the readout follows them. Following first lets the
    // load read through the mixer the follower holds open.
    m_volumeReadout->FollowMasterVolume();
    m_volumeReadout->LoadMasterVolume();
    m_volumeReadout->m_mode = CSkinSlider::ModeVolume;
}

void CPlayerDlg::StepVolume(int notches)
{
    if (!m_volumeReadout)
        return;
    m_volumeReadout->StepMasterVolume(notches);
    Notify(IPlayerNotices::EChange::Volume);
}
