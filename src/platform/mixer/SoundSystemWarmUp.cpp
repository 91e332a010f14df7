#include "platform/mixer/SoundSystemWarmUp.h"

#include <alsa/asoundlib.h>

#include <system_error>

namespace
{

void OpenAndCloseDefaults()
{
    snd_pcm_t *pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) == 0)
        snd_pcm_close(pcm);
    snd_ctl_t *ctl = nullptr;
    if (snd_ctl_open(&ctl, "default", SND_CTL_NONBLOCK) == 0)
        snd_ctl_close(ctl);
}

} // namespace

CSoundSystemWarmUp::CSoundSystemWarmUp()
{
    try {
        m_thread = std::jthread(OpenAndCloseDefaults);
    } catch (const std::system_error &) {
        // Without a thread the first opening just takes its full time later.
    }
}
