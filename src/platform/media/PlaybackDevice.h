#pragma once

#include "platform/media/IDecoder.h"
#include "platform/media/MediaCodes.h"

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

// One open decoder (IDecoder, whatever its format) and the thread that decodes it and feeds the output: the
// device behind the alias. The device shares the decoder and uses it on its own thread only.
//
// Commands (Play, Pause, Resume, Stop, Close) are handed to the device thread, which carries them out between
// two writes to the output; the caller waits until it has, but never longer than kCommandWait: an output that
// stops answering (a sound server that hangs) must not freeze the caller. A command not done by then fails
// with kMediaErrTimeout; the device still carries it out when the output answers again (it catches up: a
// play starts late rather than not at all), unless a later command replaces it before it has begun. Status (LengthMs, PositionMs, Mode) is answered on
// the caller's thread from a snapshot that the device thread keeps: it never waits for the file or the output.
// One thread at a time may send commands; status may be read from any thread.
//
// Gapless play: once the decoding of a notifying play has ended (its target gets kMediaNotifyDecoded while the
// output still plays the rest), Continue queues the next file's decoder to be decoded straight on into the same
// output run. The device stays the old track's until the output reaches the seam, the frame where the new
// stream starts; there it becomes the new track's (length, position, notice target) and says so
// (kMediaNotifySuccessful to the old target, kMediaNotifyContinued to the new). Every other command drops a
// queued stream first, so it acts on the track that is being heard.
//
// Position is the frame last heard: frames handed to the output minus the output's own delay, carried forward
// by the clock between two updates (at most 0.1 s). It is frozen while paused or stopped. When playback ends by itself
// (the end of the data, a file that can no longer be read, a lost output) the device stops at its end, and the position
// equals the length.
//
// A decoder whose length is unknown (IDecoder::kUnknownLength) plays until its data ends: seeks are not held to
// a length and LengthMs is 0 until the data has ended; from then on the length is the frame where it did, and
// the position at the end equals it, as above. One that fails first stops where it was, its length still
// unknown. Whether it can be sought at all is the decoder's affair.
class CPlaybackDevice : public std::enable_shared_from_this<CPlaybackDevice>
{
  public:
    // Longest wait of a command for the device thread.
    static constexpr std::chrono::milliseconds kCommandWait{400};

    // Starts the device thread over an open decoder (OpenDecoder), stopped at 0. The device shares the
    // output until Close has been carried out; it opens it at the first Play. Returns kMediaOk or
    // kMediaErrResources; device is empty on failure.
    static int Start(std::shared_ptr<IDecoder> stream, std::shared_ptr<IAudioOutput> output,
                     std::shared_ptr<CPlaybackDevice> &device);

    // The device thread holds the device too: the last of the two to let go destroys it.
    ~CPlaybackDevice();
    CPlaybackDevice(const CPlaybackDevice &) = delete;
    CPlaybackDevice &operator=(const CPlaybackDevice &) = delete;

    // Seeks to fromMs (clamped to the length where it is known) and plays; on a paused device too. A pending notice is
    // superseded; notify (may be null) gets this play's notice. Returns kMediaOk, kMediaErrOutput when the
    // output cannot be opened, or kMediaErrRead when the file can no longer be sought.
    int Play(std::uint32_t fromMs, IMediaNotifyTarget *notify);
    // Queues stream to follow the current play's last frame (see IPlayback::Continue). kMediaOk, or
    // kMediaErrNotReady when the play is not a notifying one whose decoding has ended, something is queued
    // already, or the decoder's rate or channel count differ (its format may differ: MPEG may follow FLAC).
    int Continue(std::shared_ptr<IDecoder> stream, IMediaNotifyTarget *notify);
    // Holds at once and keeps the position; without effect unless playing.
    int Pause();
    // Continues a paused play from the frame where it was held; without effect unless paused.
    int Resume();
    // Ends the sound and keeps the position; a pending notice is aborted.
    int Stop();
    // As Stop, then releases the output and ends the thread. Only Discard and the destructor may follow.
    int Close();
    // Lets go of the device for good, waiting at most wait for it to close (not at all when an earlier
    // command is still not done): no notice is sent from now on. A device stuck in its output closes and
    // ends when the output answers again; until then it keeps its share of the output.
    void Discard(std::chrono::milliseconds wait);

    // The ReplayGain setting, for the track being heard and one queued. Any thread; does not wait for the
    // device. It takes effect at the next decode: what the output holds already (its buffer) plays as it was.
    void SetReplayGain(const SReplayGainSetting &setting);

    std::uint32_t LengthMs() const; // 0 while the length is unknown
    std::uint32_t PositionMs() const;
    int Mode() const; // kMediaModeStopped, kMediaModePlaying or kMediaModePaused
    // Why the last play ended by itself with a failure: kMediaErrRead (the file), kMediaErrOutput (the output
    // was lost); kMediaOk when it did not, and again from the next play on.
    int Failure() const;
    SReplayGainTags GainTags() const; // of the track being heard

  private:
    using Clock = std::chrono::steady_clock;

    enum class ECommand { Play, Continue, Pause, Resume, Stop, Close, Quit };
    struct SRequest {
        ECommand command = ECommand::Stop;
        std::int64_t frame = 0;
        IMediaNotifyTarget *notify = nullptr;
        std::uint64_t id = 0;
        std::shared_ptr<IDecoder> stream; // Continue's
    };
    // What status reads: written by the device thread, read by any thread.
    struct SSnapshot {
        int mode = 0;
        std::int64_t heard = 0;   // frame last heard at time
        std::int64_t written = 0; // frame after the last one handed to the output
        Clock::time_point time{};
        bool running = false; // the output is playing, so the clock carries heard forward (up to written)
        std::int64_t length = 0; // of the track being heard; IDecoder::kUnknownLength until its end
        SReplayGainTags gainTags; // of the same
        int failure = 0; // see Failure()
    };

    CPlaybackDevice(std::shared_ptr<IDecoder> stream, std::shared_ptr<IAudioOutput> output);

    int Send(const SRequest &request, std::chrono::milliseconds wait = kCommandWait);
    void GiveUpOn(std::uint64_t id);
    void Run();
    int Execute(const SRequest &request);
    int DoPlay(std::int64_t frame, IMediaNotifyTarget *notify);
    bool StartAt(std::int64_t frame);
    void Fill();
    void Track();
    void PassSeam(std::int64_t delay);
    void DropNext();
    int MillisecondsToSeam();
    void WaitForOutput();
    void WaitForEnd();
    std::int64_t HoldSound();
    std::int64_t Believable(std::int64_t heard);
    void Hold(int mode, std::int64_t frame);
    // failure: what Failure() says when flags is kMediaNotifyFailure.
    void ReachEnd(int flags, int failure = kMediaErrRead);
    bool Known() const { return m_length != IDecoder::kUnknownLength; }
    void LoseOutput();
    void Notify(int flags);
    void NotifyEarly(int flags);
    void Publish(int mode, std::int64_t heard, bool running);
    void DrainWake();
    void TakeGainChange();

    // Immutable after Open, but for the stream and its length, which the device thread replaces at a seam.
    std::shared_ptr<IDecoder> m_stream;
    std::shared_ptr<IAudioOutput> m_outputShare; // released by the device thread once closed
    IAudioOutput &m_output;
    std::int64_t m_length = 0; // device thread; others read the snapshot's. May be IDecoder::kUnknownLength
    unsigned m_rate = 0;
    unsigned m_channels = 0;
    int m_wakeFd = -1;

    // The command hand-over. Requests are numbered; the device thread reports the last one done.
    std::mutex m_sendMutex; // one sender at a time
    std::mutex m_mutex;
    std::condition_variable m_doneCv;
    std::optional<SRequest> m_request;
    std::uint64_t m_requestId = 0; // of m_request, or of the last one sent
    std::uint64_t m_doneId = 0;
    std::uint64_t m_givenUpId = 0; // the last request whose sender stopped waiting
    std::atomic<bool> m_requestPending{false};
    int m_result = 0;
    bool m_finished = false; // the device thread has ended

    std::mutex m_notifyMutex; // held while a notice is delivered
    bool m_discarded = false;

    std::mutex m_gainMutex;
    SReplayGainSetting m_gainSetting;
    std::atomic<bool> m_gainChanged{false};

    std::thread m_thread; // joined once closed in time, detached when let go of while stuck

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
    int m_endFlags = 0; // the notice when the sound written so far has been heard
    Clock::time_point m_endDeadline{};
    IMediaNotifyTarget *m_notify = nullptr;
    // The queued continuation; m_seamAt is the frame of the current run where it starts once it is being
    // decoded (-1 before).
    std::shared_ptr<IDecoder> m_next;
    IMediaNotifyTarget *m_nextNotify = nullptr;
    std::int64_t m_seamAt = -1;
    std::int64_t m_nextEnd = -1; // where the queued decoder's data ended, when its length was unknown
    std::vector<std::int16_t> m_chunk;
    std::size_t m_chunkFrames = 0;
    std::size_t m_chunkPos = 0;
    int m_emptyWrites = 0;

};
