#pragma once

#include "platform/media/IAudioOutput.h"
#include "platform/media/PacedClock.h"

#include <mutex>
#include <vector>

// Keeps in memory every sample that was heard, for tests: frames dropped before they were heard are not
// kept, so the record is exactly what a listener would have heard. Two paces: immediate (the default; every
// frame is heard the moment it is written, so a track plays in the time it takes to decode) or real time, with
// a buffer of bufferMs as a sound card has. A test may make Open fail or lose the output mid-play.
//
// The device thread calls the IAudioOutput members; a test reads the record from any thread at the same time.
class CCaptureOutput final : public IAudioOutput
{
  public:
    struct SOptions {
        bool realTime = false;
        unsigned bufferMs = 100;
        bool keepSamples = true; // false: count the frames only
    };

    CCaptureOutput();
    explicit CCaptureOutput(SOptions options);

    int Open(unsigned rate, unsigned channels) override;
    void Close() override;
    long Write(const std::int16_t *samples, std::size_t frames) override;
    int Wait(int wakeFd, int timeoutMs) override;
    long Delay() override;
    bool Running() override;
    void Flush() override {}
    long Drop() override;

    // The samples heard so far, interleaved, across every open; and their number of frames.
    std::vector<std::int16_t> Heard();
    std::size_t HeardFrames();
    void ClearHeard();
    // The format of the last Open; counts of opens and closes.
    unsigned Rate();
    unsigned Channels();
    int OpenCount();
    bool IsOpen();
    // From now on Open fails (true) or works again (false).
    void SetOpenFails(bool fails);
    // The output is lost: every Write and Wait fails until the next Open.
    void Lose();

  private:
    void AdvanceLocked();

    std::mutex m_mutex;
    SOptions m_options;
    CPacedClock m_clock;
    bool m_open = false;
    bool m_lost = false;
    bool m_openFails = false;
    int m_openCount = 0;
    unsigned m_rate = 0;
    unsigned m_channels = 0;
    std::vector<std::int16_t> m_heard;
    std::size_t m_heardFrames = 0;
    std::vector<std::int16_t> m_held; // written, not yet heard (real-time pace only)
};
