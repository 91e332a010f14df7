#pragma once
// Helpers shared by the media service tests: fixtures, a reference decode, a notice
// recorder, process resource counts and a private sound server.

#include "platform/media/IMediaNotifyTarget.h"
#include "platform/media/IPlayback.h"
#include "platform/media/MediaCommand.h"
#include "platform/media/MediaService.h"
#include "support/ScratchDir.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

std::string FixturePath(const std::string &name);
std::string OpenCommand(const std::string &path);

// Sends a command and returns its result code; Status returns the reply (or "error N").
int Send(IPlayback &service, const std::string &command, IMediaNotifyTarget *notify = nullptr);
std::string Status(IPlayback &service, const std::string &item);
long StatusMs(IPlayback &service, const std::string &item); // -1 on failure

// The whole file decoded by libmpg123 from the start, the way a plain player would.
struct SDecoded {
    unsigned rate = 0;
    unsigned channels = 0;
    std::vector<std::int16_t> samples;
    std::size_t Frames() const { return channels == 0 ? 0 : samples.size() / channels; }
    long LengthMs() const { return rate == 0 ? 0 : static_cast<long>(Frames() * 1000 / rate); }
};
// Without gapless, every sample of every frame, as a joined file is played.
SDecoded DecodeReference(const std::string &path, bool gapless = true);

// Largest difference between a and b[offsetFrames * channels ...], over a's length (b must cover it);
// -1 when b is too short.
int MaxDifference(const std::vector<std::int16_t> &a, const std::vector<std::int16_t> &b, std::size_t offsetSamples);

// Records completion notices from the device thread.
class CNoticeRecorder final : public IMediaNotifyTarget
{
  public:
    // Progress notices (gapless play's) are recorded in the same list when recordProgress is set.
    explicit CNoticeRecorder(bool recordProgress = false) : m_recordProgress(recordProgress) {}
    void OnMediaNotify(int flags) override;
    void OnMediaProgress(int flags) override
    {
        if (m_recordProgress)
            OnMediaNotify(flags);
    }
    std::vector<int> Notices();
    // Waits until count notices have come, at most timeout; returns them.
    std::vector<int> WaitFor(std::size_t count, std::chrono::milliseconds timeout);

  private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<int> m_notices;
    bool m_recordProgress = false;
};

// Polls pred every 5 ms until it holds or timeout passes; returns its last value.
template <typename Pred> bool WaitUntil(Pred pred, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end)
            return pred();
        struct timespec ts {
            0, 5 * 1000 * 1000
        };
        nanosleep(&ts, nullptr);
    }
    return true;
}

// A decoder opener for CMediaService that holds the opens of chosen paths back until released, and records
// what each open returned. Opens may outlive the service and this object: they share its state.
class CHeldOpens
{
  public:
    CHeldOpens() = default;
    ~CHeldOpens() { Release(); }
    CHeldOpens(const CHeldOpens &) = delete;
    CHeldOpens &operator=(const CHeldOpens &) = delete;

    void Hold(const std::string &path);
    void Release(); // lets every held open go on, and every later one through
    CMediaService::DecoderOpener Opener() const;
    // Waits until count opens of held paths have begun (started) or returned (Results), at most timeout.
    bool WaitStarted(std::size_t count, std::chrono::milliseconds timeout);
    std::vector<int> WaitResults(std::size_t count, std::chrono::milliseconds timeout);

  private:
    struct SState {
        std::mutex mutex;
        std::condition_variable changed;
        std::set<std::string> held;
        bool released = false;
        std::size_t started = 0;
        std::vector<int> results; // of every open, held or not, in the order they returned
    };
    std::shared_ptr<SState> m_state = std::make_shared<SState>();
};

// One open, play, stop and close of the file, each asserted to succeed (check HasFatalFailure after it).
void PlayCycle(IPlayback &service, const std::string &openCommand);

// The kernel takes a joined thread out of /proc/self/task a moment after the join returns: compare a count
// with WaitUntil, not at once.
int CountThreads();
int CountOpenFds();
std::size_t HeapInUse();
bool UnderAddressSanitizer();

// A PulseAudio server of the test's own, with a null sink, stopped by its PID. PULSE_SERVER is pointed at it
// while it lives (set it before ALSA outputs are opened) and restored afterwards.
class CPrivateSoundServer
{
  public:
    CPrivateSoundServer();
    ~CPrivateSoundServer();
    bool Started() const { return m_pid > 0 && m_ready; }
    void Stop(int signal); // sends the signal and reaps the server
    int Signal(int signal); // sends the signal only (SIGSTOP, SIGCONT); kill()'s result

  private:
    ScratchDir m_runtime{"kestrofon-media"};
    pid_t m_pid = -1;
    bool m_ready = false;
    std::string m_oldServer;
    bool m_hadOldServer = false;
};
