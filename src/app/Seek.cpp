// Seeking in the open track and stepping the master volume, as the two
// readouts do on a release.
#include "app/PlayerDlg.h"

#include "volume/MasterVolume.h"

#include <algorithm>

// Playing from a position also ends a pause. With no track open there is
// nothing to seek in, and starting the position timer would end a track that
// is not there.
void CPlayerDlg::SeekTo(double seconds)
{
    if (m_playing != 1)
        return;
    seconds = std::clamp(seconds, 0.0, static_cast<double>(std::max(m_trackLength, 0.0f)));
    if (m_paused == 1) {
        IndicatePlaying();
        m_paused = 0;
    }
    m_platform.m_media->SendString(SeekCommand(seconds), nullptr, 0, nullptr);
    StartPositionTimer();
    Notify(IPlayerNotices::EChange::Seeked);
    Notify(IPlayerNotices::EChange::State);
}

// One notch is 1000 mixer units, the readout's step for one pixel of drag.
void CPlayerDlg::StepVolume(int notches)
{
    CMasterVolume volume(*m_platform.m_mixer);
    const std::uint32_t value = volume.GetVolume();
    if (value == CMasterVolume::kInvalidValue)
        return;
    const long long lowest = volume.GetMinimum();
    const long long highest = volume.GetMaximum();
    const long long target = std::clamp(static_cast<long long>(value) + 1000LL * notches, lowest, highest);
    volume.SetVolume(static_cast<std::uint32_t>(target));
    Notify(IPlayerNotices::EChange::Volume);
}
