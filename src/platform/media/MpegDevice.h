#pragma once

#include "platform/media/MpegStream.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class IAudioOutput;
class IMediaNotifyTarget;

// One open MPEG audio file and the thread that decodes it and feeds the output: the device behind the alias.
//
// Commands (Play, Pause, Resume, Stop, Close) are handed to the device thread, which carries them out between
// two writes to the output; the caller waits until it has. Status (LengthMs, PositionMs, Mode) is answered on
// the caller's thread from a snapshot that the device thread keeps: it never waits for the file or the output.
// One thread at a time may send commands; status may be read from any thread.
//
// Position is the frame last heard: frames handed to the output minus the output's own delay, carried forward
// by the clock between two updates (at most 0.1 s). It is frozen while paused or stopped. When playback ends by itself
// (the end of the data, a file that can no longer be read, a lost output) the device stops at its end, and the position
// equals the length.
class CMpegDevice
{
  public:
    // Opens the file on the caller's thread (reading its length) and starts the device thread, stopped at 0.
    // The output must outlive the device; it is opened at the first Play and closed by Close or destruction.
    // Returns kMediaOk or a kMediaErr* code of MediaCodes.h; device is empty on failure.
    static int Open(const std::string &path, IAudioOutput &output, std::unique_ptr<CMpegDevice> &device);

    // Ends the thread and releases everything; a pending completion notice is not sent.
    ~CMpegDevice();
    CMpegDevice(const CMpegDevice &) = delete;
    CMpegDevice &operator=(const CMpegDevice &) = delete;

    // Seeks to fromMs (clamped to the length) and plays; on a paused device too. A pending notice is
    // superseded; notify (may be null) gets this play's notice. Returns kMediaOk, kMediaErrOutput when the
    // output cannot be opened, or kMediaErrRead when the file can no longer be sought.
    int Play(std::uint32_t fromMs, IMediaNotifyTarget *notify);
    // Holds at once and keeps the position; without effect unless playing.
    int Pause();
    // Continues a paused play from the frame where it was held; without effect unless paused.
    int Resume();
    // Ends the sound and keeps the position; a pending notice is aborted.
    int Stop();
    // As Stop, then releases the output and ends the thread. Only the destructor may follow.
    int Close();

    std::uint32_t LengthMs() const;
    std::uint32_t PositionMs() const;
    int Mode() const; // kMediaModeStopped, kMediaModePlaying or kMediaModePaused

  private:
    using Clock = std::chrono::steady_clock;

    enum class ECommand { Play, Pause, Resume, Stop, Close, Quit };
    struct SRequest {
        ECommand command = ECommand::Stop;
        std::int64_t frame = 0;
        IMediaNotifyTarget *notify = nullptr;
    };
    // What status reads: written by the device thread, read by any thread.
    struct SSnapshot {
        int mode = 0;
        std::int64_t heard = 0;   // frame last heard at time
        std::int64_t written = 0; // frame after the last one handed to the output
        Clock::time_point time{};
        bool running = false; // the output is playing, so the clock carries heard forward (up to written)
    };

    CMpegDevice(std::unique_ptr<CMpegStream> stream, IAudioOutput &output);

    int Send(const SRequest &request);
    void Run();
    int Execute(const SRequest &request);
    int DoPlay(std::int64_t frame, IMediaNotifyTarget *notify);
    bool StartAt(std::int64_t frame);
    void Fill();
    void WaitForOutput();
    void WaitForEnd();
    std::int64_t HoldSound();
    std::int64_t Believable(std::int64_t heard);
    void Hold(int mode, std::int64_t frame);
    void ReachEnd(int flags);
    void LoseOutput();
    void Notify(int flags);
    void Publish(int mode, std::int64_t heard, bool running);
    void DrainWake();

    // Immutable after Open.
    std::unique_ptr<CMpegStream> m_stream;
    IAudioOutput &m_output;
    std::int64_t m_length = 0;
    unsigned m_rate = 0;
    unsigned m_channels = 0;
    int m_wakeFd = -1;

    // The command hand-over.
    std::mutex m_sendMutex; // one sender at a time
    std::mutex m_mutex;
    std::condition_variable m_doneCv;
    std::optional<SRequest> m_request;
    std::atomic<bool> m_requestPending{false};
    bool m_done = false;
    int m_result = 0;

    mutable std::mutex m_snapshotMutex;
    SSnapshot m_snapshot;

    // Device thread only.
    int m_mode = 0;
    bool m_outputOpen = false;
    std::int64_t m_base = 0;     // frame where the current run of writes started
    std::int64_t m_written = 0;  // frames handed to the output since m_base
    std::int64_t m_held = 0;     // frame held while paused or stopped
    std::int64_t m_believed = 0; // the last position taken as heard, and when
    Clock::time_point m_believedTime{};
    bool m_endOfData = false;
    Clock::time_point m_endDeadline{};
    IMediaNotifyTarget *m_notify = nullptr;
    std::vector<std::int16_t> m_chunk;
    std::size_t m_chunkFrames = 0;
    std::size_t m_chunkPos = 0;
    int m_emptyWrites = 0;

    std::thread m_thread; // last: started when everything above exists
};
