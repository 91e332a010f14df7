#pragma once

#include "platform/media/IAudioOutput.h"
#include "platform/media/PacedClock.h"

// Discards the sound at real-time pace, as a sound card with a buffer of bufferMs would play it: playback
// takes as long as with a real output and positions move the same way, but nothing is heard. For tests and
// benchmarks. The contract is IAudioOutput's.
class CNullOutput final : public IAudioOutput
{
  public:
    explicit CNullOutput(unsigned bufferMs = 200);

    int Open(unsigned rate, unsigned channels) override;
    void Close() override;
    long Write(const std::int16_t *samples, std::size_t frames) override;
    int Wait(int wakeFd, int timeoutMs) override;
    long Delay() override;
    bool Running() override;
    void Flush() override {}
    long Drop() override;

  private:
    unsigned m_bufferMs;
    bool m_open = false;
    CPacedClock m_clock;
};
