#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Where a media device sends its decoded sound: signed 16-bit native-endian interleaved frames at the file's
// own rate and channel count. Implementations: CAlsaOutput (an ALSA PCM, "default" unless told otherwise),
// CNullOutput (discards at real-time pace) and CCaptureOutput (keeps what was heard, for tests).
//
// The service owns its output and lends it to one device at a time; the device calls it only from its own
// thread, Open first and Close last. Nothing but Close and the destructor may be called while closed. No call
// throws. Negative results are negated errno values.
class IAudioOutput
{
  public:
    virtual ~IAudioOutput() = default;

    // A new, closed output like this one, for use while this one is still held by a device that its output
    // stopped answering; null when there can be no second one. Any thread.
    virtual std::unique_ptr<IAudioOutput> Fresh() const { return nullptr; }

    // Prepares the output for the format. 0, or a negative error when it cannot be opened.
    virtual int Open(unsigned rate, unsigned channels) = 0;
    virtual void Close() = 0;

    // Hands over up to frames frames without blocking. Returns the number taken (0 when the output is full),
    // or a negative error when the output is lost and will take nothing more.
    virtual long Write(const std::int16_t *samples, std::size_t frames) = 0;

    // Blocks until the output has room, until wakeFd (a descriptor of the caller's) is readable, or for at
    // most timeoutMs. Returns 1 when there is room, 0 otherwise, a negative error when the output is lost.
    // Does not read from wakeFd.
    virtual int Wait(int wakeFd, int timeoutMs) = 0;

    // Frames handed over and not yet heard.
    virtual long Delay() = 0;
    // True while the output is playing out what it holds (false before it has started and after it ran dry).
    virtual bool Running() = 0;
    // No more frames follow for now: play out what is held even if it is less than the output waits for.
    virtual void Flush() = 0;
    // Discards everything not yet heard at once; returns the number of frames discarded. The output then
    // takes frames again.
    virtual long Drop() = 0;
};
