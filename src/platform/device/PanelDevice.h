#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The panel driver device: opened once, then used by device control calls with the codes of
// PanelProtocol.h. Implementations: CSocketPanelDevice (the kestrofon-paneld socket) and CLocalPanelDevice
// (the same driver rules run in this process over a port access).
//
// Not thread-safe: one thread uses an instance at a time. No call throws.
class CPanelDevice
{
  public:
    virtual ~CPanelDevice() = default;

    // Opens the device; false when there is none. Opening an open device keeps it open and returns true.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // False before Open, after Close, and once the device has gone away (a broken connection). A device that
    // can come back by itself does so on a later Control call.
    virtual bool IsOpen() const = 0;

    // One device control call. True when the device carried it out (result 0); the bytes it returned are
    // copied to output and their number to returned. False when the device is not open, refused the call,
    // failed, or returned more than output holds; returned is then 0.
    virtual bool Control(std::uint32_t code, std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                         std::size_t &returned) = 0;

    // One call of a sequence given to ControlAll; returned and done are its results, as Control gives them.
    struct SCall {
        std::uint32_t code = 0;
        std::span<const std::uint8_t> input;
        std::span<std::uint8_t> output;
        std::size_t returned = 0;
        bool done = false;
    };
    // The calls in order, with the results Control would give one after the other; once the device has gone
    // away the rest fail without being tried. A device behind a connection sends them together and waits once
    // for all the answers, so a caller that knows its next calls whatever the answers pays one round trip.
    virtual void ControlAll(std::span<SCall> calls)
    {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            SCall &call = calls[i];
            call.returned = 0;
            call.done = (i == 0 || IsOpen()) && Control(call.code, call.input, call.output, call.returned);
        }
    }
};
