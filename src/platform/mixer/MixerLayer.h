#pragma once

#include "platform/mixer/MixerDevice.h"
#include "platform/mixer/MixerTypes.h"

#include <cstdint>
#include <memory>

// The system's audio mixers as the master volume link needs them. The real one is CAlsaMixerLayer; tests put a
// fake in its place to reach the failure paths.
//
// Calls return 0 on success and a negative errno value on failure; nothing throws and nothing stays open
// between calls except a device handed out by Open. Not thread-safe; may block for a round trip to a local
// sound server.
class CMixerLayer
{
  public:
    virtual ~CMixerLayer() = default;

    // How many mixer devices there are; 0 means none.
    virtual std::uint32_t DeviceCount() = 0;
    // Opens the default wave output in the given format, finds the id of the mixer that serves it and closes
    // the output again before returning, whatever the outcome.
    virtual int DefaultOutputMixer(const WaveFormat &format, std::uint32_t &mixerId) = 0;
    // Opens a mixer. On success device holds it; on failure device is left empty.
    virtual int Open(std::uint32_t mixerId, std::unique_ptr<CMixerDevice> &device) = 0;

    // Whether a call here or on a device it opened can wait for someone else, such as a sound server that has
    // stopped answering. Such a layer is only ever called from a thread that may wait.
    virtual bool CallsMayStall() const { return true; }

    // DefaultOutputMixer, then Open of the mixer it names, as one step: the probe's failure comes first, and on
    // any failure nothing is left open and device is empty. A layer whose mixer does not depend on the probe's
    // outcome may overlap the two; this one runs them in turn.
    virtual int OpenDefaultOutputMixer(const WaveFormat &format, std::uint32_t &mixerId,
                                       std::unique_ptr<CMixerDevice> &device)
    {
        device.reset();
        if (int err = DefaultOutputMixer(format, mixerId); err != 0)
            return err;
        return Open(mixerId, device);
    }
};
