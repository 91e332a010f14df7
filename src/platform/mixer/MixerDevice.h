#pragma once

#include "platform/mixer/MixerTypes.h"

#include <poll.h>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// An open mixer, as a mixer layer hands it out. Destroying it closes the mixer and every descriptor it holds.
//
// Every call returns 0 on success and a negative errno value on failure; nothing throws. A call waits for a round
// trip to a sound server, for as long as the server takes: for ever if it has stopped without closing the
// connection. Not thread-safe: the thread that opened the mixer uses it.
class CMixerDevice
{
  public:
    virtual ~CMixerDevice() = default;

    // The speakers destination: the line that carries the output's master volume.
    virtual int GetSpeakersLine(MixerLineInfo &line) = 0;
    // A line described again by its id.
    virtual int GetLine(std::uint32_t lineId, MixerLineInfo &line) = 0;
    // The first control of the given type on a line; fails when the line has none.
    virtual int GetLineControl(std::uint32_t lineId, std::uint32_t type, MixerControlInfo &control) = 0;
    // Every control of a line, in the mixer's order.
    virtual int GetLineControls(std::uint32_t lineId, std::vector<MixerControlInfo> &controls) = 0;

    // A control's values: channels × items values, channel by channel (each channel's items in order), or
    // channels values when items is 0. values.size() must be that count. A device may answer with what it
    // last read or wrote rather than ask again; HandleEvents brings that up to date.
    virtual int GetControlDetails(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                                  std::span<std::uint32_t> values) = 0;
    // Writes values in the same layout. One channel given for a control of more channels sets them all.
    virtual int SetControlDetails(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                                  std::span<const std::uint32_t> values) = 0;

    // Descriptors that become ready when the mixer has change notices; the caller polls them (or watches them
    // in an event loop) and then calls HandleEvents. They stay valid while the device lives.
    virtual std::vector<pollfd> PollDescriptors() = 0;
    // Takes the pending notices without blocking and calls changed once per control whose value changed since
    // the last call, after the mixer's state is up to date. Returns the number of controls reported, or a
    // negative value when the mixer can no longer report changes (e.g. its server went away); the caller
    // should stop watching then.
    virtual int HandleEvents(const std::function<void(std::uint32_t controlId)> &changed) = 0;
};
