#pragma once

#include "platform/media/IAudioOutput.h"

#include <string>
#include <vector>

struct _snd_pcm;
struct pollfd;

// An ALSA playback PCM, opened non-blocking, with a buffer of latencyMs (the device's own rules may round
// it) in four periods. The desktop's "default" PCM is PulseAudio or PipeWire. The contract is IAudioOutput's.
// Half a second costs the sound server no more than mpg123's own stream (about 0.2 s) and wakes the device
// thread less; a whole second saved nothing measurable in the server and makes every seek decode twice as
// far ahead before it answers. Pause and seek drop what is held, so the size does not delay them.
class CAlsaOutput final : public IAudioOutput
{
  public:
    explicit CAlsaOutput(std::string device = "default", unsigned latencyMs = 500);
    ~CAlsaOutput() override;
    CAlsaOutput(const CAlsaOutput &) = delete;
    CAlsaOutput &operator=(const CAlsaOutput &) = delete;

    std::unique_ptr<IAudioOutput> Fresh() const override;
    int Open(unsigned rate, unsigned channels) override;
    void Close() override;
    long Write(const std::int16_t *samples, std::size_t frames) override;
    int Wait(int wakeFd, int timeoutMs) override;
    long Delay() override;
    bool Running() override;
    void Flush() override;
    long Drop() override;

  private:
    std::string m_device;
    unsigned m_latencyMs;
    _snd_pcm *m_pcm = nullptr;
    std::vector<pollfd> m_pollFds; // the PCM's descriptors, then the caller's wake descriptor
};
