// Stand-ins for SeekTo and StepVolume, whose real definitions come with the
// readouts. They do what a release on the time readout and one notch of the
// volume readout do, so the keyboard works meanwhile; this file goes when the
// readouts bring their own.
#include "app/PlayerDlg.h"

#include "volume/MasterVolume.h"

#include <algorithm>
#include <cmath>

void CPlayerDlg::SeekTo(double seconds)
{
    if (m_paused == 1) {
        IndicatePlaying();
        m_paused = 0;
    }
    m_platform.m_media->SendString(SeekCommand(seconds), nullptr, 0, nullptr);
    StartPositionTimer();
}

void CPlayerDlg::StepVolume(int notches)
{
    CMasterVolume volume(*m_platform.m_mixer);
    if (!volume.IsAvailable())
        return;
    const long long minimum = volume.GetMinimum(), maximum = volume.GetMaximum();
    const std::uint32_t current = volume.GetVolume();
    if (current == CMasterVolume::kInvalidValue || maximum < minimum)
        return;
    const long long step = std::max(1LL, std::llround((maximum - minimum) / 32.0));
    volume.SetVolume(static_cast<std::uint32_t>(std::clamp(current + notches * step, minimum, maximum)));
}
