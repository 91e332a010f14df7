/*
 * Plays interleaved 16-bit samples through one ALSA PCM. Write hands over as many frames as fit
 * and returns; Wait is where the caller sleeps until there is room again or its own descriptor
 * wakes it. Open sets up the PCM and its poll descriptors together and Close discards both, so a
 * null m_pcm marks the closed state that the other calls test first. Delay, Flush and Drop deal
 * with frames already handed over but not yet heard.
 */
#include "platform/media/AlsaOutput.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <poll.h>

CAlsaOutput::CAlsaOutput(std::string device, unsigned latencyMs) : m_device(std::move(device)), m_latencyMs(latencyMs)
{
}

CAlsaOutput::~CAlsaOutput()
{
    Close();
}

// The new output has the same device and latency but is not open, and it shares no PCM with this
// one.
std::unique_ptr<IAudioOutput> CAlsaOutput::Fresh() const
{
    return std::make_unique<CAlsaOutput>(m_device, m_latencyMs);
}

int CAlsaOutput::Open(unsigned rate, unsigned channels)
{
    Close();
    snd_pcm_t *pcm = nullptr;
    int err = snd_pcm_open(&pcm, m_device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (err < 0)
        return err;
    // The 1 lets ALSA resample when the device lacks the rate. The latency is given in
    // microseconds: 500 ms becomes 500000.
    err = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, channels, rate, 1,
                             m_latencyMs * 1000);
    const int count = err < 0 ? 0 : snd_pcm_poll_descriptors_count(pcm);
    if (err < 0 || count <= 0) {
        snd_pcm_close(pcm);
        return err < 0 ? err : -EIO;
    }
    // One entry more than ALSA needs: with one PCM descriptor the vector has two, and Wait puts
    // the wake descriptor at index 1.
    m_pollFds.assign(static_cast<std::size_t>(count) + 1, pollfd{});
    if (snd_pcm_poll_descriptors(pcm, m_pollFds.data(), static_cast<unsigned>(count)) != count) {
        snd_pcm_close(pcm);
        m_pollFds.clear();
        return -EIO;
    }
    // Stored only after every step has succeeded, so a failed Open leaves the object closed.
    m_pcm = pcm;
    return 0;
}

void CAlsaOutput::Close()
{
    if (m_pcm != nullptr) {
        snd_pcm_drop(m_pcm);
        snd_pcm_close(m_pcm);
        m_pcm = nullptr;
    }
    m_pollFds.clear();
}

long CAlsaOutput::Write(const std::int16_t *samples, std::size_t frames)
{
    if (m_pcm == nullptr)
        return -EBADF;
    // After an underrun the first pass recovers the PCM and the second writes the same samples
    // again. If that write fails as well, the result is an error even when the second recovery
    // works.
    for (int attempt = 0; attempt < 2; ++attempt) {
        snd_pcm_sframes_t n = snd_pcm_writei(m_pcm, samples, frames);
        if (n >= 0)
            return static_cast<long>(n);
        // The buffer is full. 0 frames taken is no error: the caller waits and offers the same
        // samples again.
        if (n == -EAGAIN)
            return 0;
        // An underrun or a suspend is survivable once; anything else means the output is gone.
        if (snd_pcm_recover(m_pcm, static_cast<int>(n), 1) < 0)
            return static_cast<long>(n);
    }
    return -EIO;
}

int CAlsaOutput::Wait(int wakeFd, int timeoutMs)
{
    if (m_pcm == nullptr)
        return -EBADF;
    const std::size_t count = m_pollFds.size() - 1;
    // ALSA may rewrite the events it wants on every call, so ask afresh each time.
    if (snd_pcm_poll_descriptors(m_pcm, m_pollFds.data(), static_cast<unsigned>(count)) != static_cast<int>(count))
        return -EIO;
    m_pollFds[count] = pollfd{wakeFd, POLLIN, 0};
    int n = poll(m_pollFds.data(), m_pollFds.size(), timeoutMs);
    if (n < 0)
        return errno == EINTR ? 0 : -errno;
    if (n == 0)
        return 0;
    // ALSA has to translate the result, since a plugin's descriptors may signal readiness by other
    // events than POLLOUT.
    unsigned short events = 0;
    if (snd_pcm_poll_descriptors_revents(m_pcm, m_pollFds.data(), static_cast<unsigned>(count), &events) < 0)
        return -EIO;
    if (events & POLLERR) {
        // Underruns show up here; Write recovers from them, a lost output fails there.
        return 1;
    }
    // A wake through wakeFd alone gives 0, the same as a timeout, so the caller has to look at its
    // own descriptor's source.
    return (events & POLLOUT) ? 1 : 0;
}

long CAlsaOutput::Delay()
{
    if (m_pcm == nullptr)
        return 0;
    // A PCM that ran dry has played everything; some plugins (PulseAudio's) still report a stale delay then.
    const snd_pcm_state_t state = snd_pcm_state(m_pcm);
    if (state != SND_PCM_STATE_RUNNING && state != SND_PCM_STATE_PREPARED && state != SND_PCM_STATE_DRAINING)
        return 0;
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(m_pcm, &delay) < 0 || delay < 0)
        return 0;
    return static_cast<long>(delay);
}

bool CAlsaOutput::Running()
{
    return m_pcm != nullptr && snd_pcm_state(m_pcm) == SND_PCM_STATE_RUNNING;
}

void CAlsaOutput::Flush()
{
    // A PCM set up by snd_pcm_set_params starts by itself only when its buffer is about full, so a
    // short remainder would sit unheard. With nothing held there is nothing to start.
    if (m_pcm != nullptr && snd_pcm_state(m_pcm) == SND_PCM_STATE_PREPARED && Delay() > 0)
        snd_pcm_start(m_pcm);
}

long CAlsaOutput::Drop()
{
    if (m_pcm == nullptr)
        return 0;
    // Read before the drop, which discards the frames being counted. The prepare afterwards makes
    // the PCM ready for the next Write.
    long held = Delay();
    snd_pcm_drop(m_pcm);
    snd_pcm_prepare(m_pcm);
    return held;
}
