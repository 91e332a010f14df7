#pragma once

#include "platform/mixer/MixerLayer.h"

#include <string>

// The mixer layer on ALSA. There is one mixer that matters: the control interface that serves the default
// PCM, which on a desktop is the sound server's (PulseAudio or PipeWire). Its id is kDefaultMixerId.
//
// Holds no handle between calls; cheap to construct. Not thread-safe. Calls may block for round trips to the
// sound server, without a bound when the server has stopped (CallsMayStall); the default output is opened
// non-blocking so a busy hardware device fails at once.
class CAlsaMixerLayer : public CMixerLayer
{
  public:
    static constexpr std::uint32_t kDefaultMixerId = 0;

    // pcmName is the output probed by DefaultOutputMixer, ctlName the control interface behind it.
    explicit CAlsaMixerLayer(std::string pcmName = "default", std::string ctlName = "default");

    // The sound cards, plus one when the control interface is a plugin (a sound server) rather than a card.
    std::uint32_t DeviceCount() override;
    // Opens the PCM for playback, checks that it takes the format, closes it; gives kDefaultMixerId.
    int DefaultOutputMixer(const WaveFormat &format, std::uint32_t &mixerId) override;
    // Opens the control interface as a mixer device; only kDefaultMixerId exists.
    int Open(std::uint32_t mixerId, std::unique_ptr<CMixerDevice> &device) override;
    // The probe and the opening of the control interface at the same time, the probe on a thread of its own
    // that has ended when the call returns (the PCM is closed by then). Each makes a connection of its own to
    // a sound server, whose set-up and tear-down dominate the cost; overlapped, they take less time in all.
    int OpenDefaultOutputMixer(const WaveFormat &format, std::uint32_t &mixerId,
                               std::unique_ptr<CMixerDevice> &device) override;

  private:
    std::string m_pcmName;
    std::string m_ctlName;
};
