#include "platform/media/PlaybackDevice.h"

#include "platform/media/IAudioOutput.h"
#include "platform/media/IMediaNotifyTarget.h"
#include "platform/media/MediaCodes.h"
#include "platform/media/OutputWait.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace
{

// Decoded a few thousand frames at a time (a few MPEG frames): small enough that a seek is heard at once, large enough to be cheap.
constexpr std::size_t kChunkFrames = 4096;
// Longest wait for the output before the device looks again (commands wake it at once anyway), and the
// longest time a status query carries the position forward past the device's last look. A stalled output
// thus shows within a tenth of a second.
constexpr int kOutputWaitMs = 100;
constexpr std::int64_t kMaxCarryUs = 100000;
// How long after the last frame's due time the device waits for an output that never reports it heard.
constexpr auto kEndGrace = std::chrono::seconds(2);
// Decoding may end this many frames short of the scanned length (an encoder's padding) and still count as
// having reached the end; a file cut after it was opened ends further short.
constexpr std::int64_t kEndSlack = 1152;

} // namespace

CPlaybackDevice::CPlaybackDevice(std::shared_ptr<IDecoder> stream, std::shared_ptr<IAudioOutput> output)
    : m_stream(std::move(stream)), m_outputShare(std::move(output)), m_output(*m_outputShare), m_length(m_stream->LengthFrames()), m_rate(m_stream->Rate()),
      m_channels(m_stream->Channels()), m_mode(kMediaModeStopped)
{
    m_snapshot.mode = kMediaModeStopped;
    m_snapshot.time = Clock::now();
    m_snapshot.length = m_length;
    m_snapshot.gainTags = m_stream->GainTags();
}

int CPlaybackDevice::Start(std::shared_ptr<IDecoder> stream, std::shared_ptr<IAudioOutput> output,
                           std::shared_ptr<CPlaybackDevice> &device)
{
    device.reset();
    std::shared_ptr<CPlaybackDevice> d(new CPlaybackDevice(std::move(stream), std::move(output)));
    d->m_chunk.resize(kChunkFrames * d->m_channels);
    d->m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (d->m_wakeFd < 0)
        return kMediaErrResources;
    try {
        // The thread holds the device too, so that one stuck in its output can be let go of.
        d->m_thread = std::thread([self = d] { self->Run(); });
    } catch (const std::system_error &) {
        return kMediaErrResources;
    }
    device = std::move(d);
    return kMediaOk;
}

CPlaybackDevice::~CPlaybackDevice()
{
    // Only the device thread's own reference can be the last while it runs: it is detached then.
    if (m_thread.joinable())
        m_thread.detach();
    if (m_wakeFd >= 0)
        close(m_wakeFd);
}

int CPlaybackDevice::Play(std::uint32_t fromMs, IMediaNotifyTarget *notify)
{
    // Rounded up, so that the position read back is fromMs itself.
    const std::int64_t frame = (static_cast<std::int64_t>(fromMs) * m_rate + 999) / 1000;
    return Send({ECommand::Play, frame, notify, 0, {}}); // clamped by the device thread, which owns the length
}

int CPlaybackDevice::Continue(std::shared_ptr<IDecoder> stream, IMediaNotifyTarget *notify)
{
    SRequest request{ECommand::Continue, 0, notify, 0, {}};
    request.stream = std::move(stream);
    return Send(request);
}

int CPlaybackDevice::Pause()
{
    return Send({ECommand::Pause, 0, nullptr, 0, {}});
}
int CPlaybackDevice::Resume()
{
    return Send({ECommand::Resume, 0, nullptr, 0, {}});
}
int CPlaybackDevice::Stop()
{
    return Send({ECommand::Stop, 0, nullptr, 0, {}});
}

int CPlaybackDevice::Close()
{
    const int result = Send({ECommand::Close, 0, nullptr, 0, {}});
    if (result != kMediaErrTimeout && m_thread.joinable())
        m_thread.join(); // it has closed and is returning
    return result;
}

void CPlaybackDevice::Discard(std::chrono::milliseconds wait)
{
    {
        std::lock_guard lock(m_notifyMutex);
        m_discarded = true;
    }
    bool stuck = false;
    {
        std::lock_guard lock(m_mutex);
        stuck = m_doneId < m_givenUpId;
    }
    const int result = Send({ECommand::Quit, 0, nullptr, 0, {}}, stuck ? std::chrono::milliseconds(0) : wait);
    if (m_thread.joinable()) {
        if (result == kMediaErrTimeout)
            m_thread.detach();
        else
            m_thread.join();
    }
}

std::uint32_t CPlaybackDevice::LengthMs() const
{
    std::lock_guard lock(m_snapshotMutex);
    if (m_snapshot.length == IDecoder::kUnknownLength)
        return 0;
    return static_cast<std::uint32_t>(m_snapshot.length * 1000 / m_rate);
}

std::uint32_t CPlaybackDevice::PositionMs() const
{
    SSnapshot s;
    {
        std::lock_guard lock(m_snapshotMutex);
        s = m_snapshot;
    }
    std::int64_t heard = s.heard;
    if (s.running) {
        const std::int64_t elapsed = std::min<std::int64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - s.time).count(), kMaxCarryUs);
        if (elapsed > 0)
            heard = std::min(s.written, heard + elapsed * m_rate / 1000000);
    }
    heard = std::max<std::int64_t>(heard, 0);
    if (s.length != IDecoder::kUnknownLength)
        heard = std::min(heard, s.length);
    return static_cast<std::uint32_t>(heard * 1000 / m_rate);
}

SReplayGainTags CPlaybackDevice::GainTags() const
{
    std::lock_guard lock(m_snapshotMutex);
    return m_snapshot.gainTags;
}

int CPlaybackDevice::Failure() const
{
    std::lock_guard lock(m_snapshotMutex);
    return m_snapshot.failure;
}

int CPlaybackDevice::Mode() const
{
    std::lock_guard lock(m_snapshotMutex);
    return m_snapshot.mode;
}

int CPlaybackDevice::Send(const SRequest &request, std::chrono::milliseconds wait)
{
    std::lock_guard sendLock(m_sendMutex);
    std::unique_lock lock(m_mutex);
    if (m_finished)
        return kMediaOk; // closed: nothing is left to do
    // A request the device has not yet taken was given up on by its sender: this one replaces it.
    const std::uint64_t id = ++m_requestId;
    m_request = request;
    m_request->id = id;
    m_requestPending.store(true);
    const std::uint64_t one = 1;
    ssize_t ignored = write(m_wakeFd, &one, sizeof one);
    (void)ignored; // an eventfd only fails to take a write when its counter is full, and then it is readable
    if (!m_doneCv.wait_for(lock, wait, [this, id] { return m_doneId >= id; })) {
        m_givenUpId = id;
        return kMediaErrTimeout;
    }
    return m_doneId == id ? m_result : kMediaErrTimeout;
}

void CPlaybackDevice::DrainWake()
{
    std::uint64_t count = 0;
    ssize_t ignored = read(m_wakeFd, &count, sizeof count);
    (void)ignored;
}

void CPlaybackDevice::Run()
{
    for (;;) {
        DrainWake();
        std::optional<SRequest> request;
        {
            std::lock_guard lock(m_mutex);
            request.swap(m_request);
            m_requestPending.store(false);
        }
        if (request) {
            const int result = Execute(*request);
            const bool ending = request->command == ECommand::Close || request->command == ECommand::Quit;
            if (ending)
                m_outputShare.reset(); // the output is free for the next device
            {
                std::lock_guard lock(m_mutex);
                m_result = result;
                m_doneId = request->id;
                m_finished = ending;
            }
            m_doneCv.notify_all();
            if (ending)
                return;
            continue;
        }
        if (m_mode != kMediaModePlaying) {
            WaitForWake(m_wakeFd, -1);
        } else if (!m_endOfData) {
            Fill();
            if (m_mode == kMediaModePlaying && !m_endOfData && !m_requestPending.load())
                WaitForOutput();
        } else {
            WaitForEnd();
        }
    }
}

int CPlaybackDevice::Execute(const SRequest &request)
{
    if (request.command != ECommand::Continue)
        DropNext();
    switch (request.command) {
    case ECommand::Continue:
        // Only after the decoding's end: the track being heard is then known to have no more frames to come.
        if (m_mode != kMediaModePlaying || m_notify == nullptr || !m_endOfData || m_next || !request.stream ||
            request.stream->Rate() != m_rate || request.stream->Channels() != m_channels)
            return kMediaErrNotReady;
        m_next = request.stream;
        m_nextNotify = request.notify;
        m_seamAt = m_written;
        m_endOfData = false;
        m_chunkFrames = m_chunkPos = 0;
        return kMediaOk; // the device's loop fills from it at once, after the sender has its answer
    case ECommand::Play:
        return DoPlay(request.frame, request.notify);
    case ECommand::Pause:
        if (m_mode == kMediaModePlaying)
            Hold(kMediaModePaused, HoldSound());
        return kMediaOk;
    case ECommand::Resume:
        if (m_mode != kMediaModePaused)
            return kMediaOk;
        if (Known() && m_held >= m_length) {
            ReachEnd(kMediaNotifySuccessful);
            return kMediaOk;
        }
        if (!StartAt(m_held)) {
            Hold(kMediaModeStopped, m_held);
            Notify(kMediaNotifyFailure);
            return kMediaErrRead;
        }
        Fill();
        return kMediaOk;
    case ECommand::Stop:
    case ECommand::Close:
    case ECommand::Quit:
        if (m_mode == kMediaModePlaying)
            Hold(kMediaModeStopped, HoldSound());
        else
            Hold(kMediaModeStopped, m_held);
        if (request.command == ECommand::Quit)
            m_notify = nullptr;
        Notify(kMediaNotifyAborted);
        if (request.command != ECommand::Stop && m_outputOpen) {
            m_output.Close();
            m_outputOpen = false;
        }
        return kMediaOk;
    }
    return kMediaErrSyntax;
}

int CPlaybackDevice::DoPlay(std::int64_t frame, IMediaNotifyTarget *notify)
{
    {
        std::lock_guard lock(m_snapshotMutex);
        m_snapshot.failure = kMediaOk; // a new play: what ended the last one is past
    }
    if (Known())
        frame = std::min(frame, m_length);
    if (!m_outputOpen) {
        if (m_output.Open(m_rate, m_channels) < 0)
            return kMediaErrOutput;
        m_outputOpen = true;
    }
    if (m_mode == kMediaModePlaying)
        Hold(kMediaModeStopped, HoldSound());
    Notify(kMediaNotifySuperseded);
    m_notify = notify;
    if (Known() && frame >= m_length) {
        // Past the end: the play is over before it starts, and the position shows the end.
        ReachEnd(kMediaNotifySuccessful);
        return kMediaOk;
    }
    if (!StartAt(frame)) {
        Hold(kMediaModeStopped, m_held);
        Notify(kMediaNotifyFailure);
        return kMediaErrRead;
    }
    // Hand the first frames to the output before answering, so the sound is under way when play returns.
    Fill();
    return kMediaOk;
}

bool CPlaybackDevice::StartAt(std::int64_t frame)
{
    if (!m_stream->Seek(frame))
        return false;
    m_base = frame;
    m_written = 0;
    m_chunkFrames = m_chunkPos = 0;
    m_endOfData = false;
    m_endFlags = kMediaNotifySuccessful;
    m_emptyWrites = 0;
    m_mode = kMediaModePlaying;
    m_believed = frame;
    m_believedTime = Clock::now();
    Publish(kMediaModePlaying, frame, false);
    return true;
}

void CPlaybackDevice::SetReplayGain(const SReplayGainSetting &setting)
{
    {
        std::lock_guard lock(m_gainMutex);
        m_gainSetting = setting;
    }
    m_gainChanged.store(true);
}

void CPlaybackDevice::TakeGainChange()
{
    if (!m_gainChanged.exchange(false))
        return;
    std::lock_guard lock(m_gainMutex);
    m_stream->SetGain(ChooseGainStage(m_stream->GainTags(), m_gainSetting));
    if (m_next)
        m_next->SetGain(ChooseGainStage(m_next->GainTags(), m_gainSetting));
}

void CPlaybackDevice::Fill()
{
    TakeGainChange();
    // Writes until the output is full or the data ends; a command waiting cuts it short.
    for (;;) {
        if (m_chunkPos == m_chunkFrames) {
            // Past a seam the continuation is decoded, and counted from the seam.
            const bool next = m_seamAt >= 0;
            IDecoder &source = next ? *m_next : *m_stream;
            const std::int64_t done = next ? m_written - m_seamAt : m_base + m_written;
            const long n = source.Read(m_chunk.data(), kChunkFrames);
            const std::int64_t length = source.LengthFrames();
            const bool known = length != IDecoder::kUnknownLength;
            // Junk after the last frame (a cut download, an unknown tag) is the end of the data, not a failure.
            // Without a length to tell the two apart, a failure is a failure. A continuation that fails ends once
            // it is reached; the old track's rest still plays.
            if (n < 0 && (!known || done < length) && !next) {
                ReachEnd(kMediaNotifyFailure);
                return;
            }
            if (n <= 0) {
                m_endOfData = true;
                // The data ran out before the length the file had when it was opened: it was cut meanwhile.
                if (known)
                    m_endFlags = done < length - (n < 0 ? 0 : kEndSlack) ? kMediaNotifyFailure : kMediaNotifySuccessful;
                else
                    m_endFlags = n < 0 ? kMediaNotifyFailure : kMediaNotifySuccessful;
                // Where the length was unknown, the end of the data makes it known.
                if (!known && n == 0) {
                    if (next)
                        m_nextEnd = done;
                    else
                        m_length = done;
                }
                m_output.Flush();
                const long delay = std::max(m_output.Delay(), 0L);
                m_endDeadline = Clock::now() + std::chrono::milliseconds(delay * 1000 / m_rate) + kEndGrace;
                // The rest plays for as long as the output holds: time enough to hand over a continuation.
                if (!next)
                    NotifyEarly(kMediaNotifyDecoded);
                break;
            }
            m_chunkFrames = static_cast<std::size_t>(n);
            m_chunkPos = 0;
        }
        const std::size_t offered = m_chunkFrames - m_chunkPos;
        const long n = m_output.Write(m_chunk.data() + m_chunkPos * m_channels, offered);
        if (n < 0) {
            LoseOutput();
            return;
        }
        if (n == 0)
            break;
        m_emptyWrites = 0;
        m_chunkPos += static_cast<std::size_t>(n);
        m_written += n;
        // A write that took less than it was offered has filled the output. Writing on would hand over the few
        // frames played meanwhile, one tiny write after another, for as long as a write takes longer than a
        // frame plays (a slow or busy machine): the device waits for room instead.
        if (static_cast<std::size_t>(n) < offered || m_requestPending.load())
            break;
    }
    Track();
}

// Publishes the frame heard, passing the seam first when the output has reached it.
void CPlaybackDevice::Track()
{
    const long delay = std::max(m_output.Delay(), 0L);
    if (m_seamAt >= 0 && m_written - delay >= m_seamAt)
        PassSeam(delay);
    Publish(kMediaModePlaying, Believable(m_base + m_written - delay), m_output.Running());
}

void CPlaybackDevice::PassSeam(std::int64_t delay)
{
    // The continuation becomes the track: its frames are counted from its own start.
    m_stream = std::move(m_next);
    m_length = m_stream->LengthFrames();
    if (!Known() && m_nextEnd >= 0)
        m_length = m_nextEnd;
    m_nextEnd = -1;
    {
        std::lock_guard lock(m_snapshotMutex);
        m_snapshot.gainTags = m_stream->GainTags();
    }
    m_written -= m_seamAt;
    m_base = 0;
    m_seamAt = -1;
    m_believed = std::max<std::int64_t>(m_written - delay, 0);
    m_believedTime = Clock::now();
    Publish(kMediaModePlaying, m_believed, m_output.Running());
    Notify(kMediaNotifySuccessful);
    m_notify = m_nextNotify;
    m_nextNotify = nullptr;
    NotifyEarly(kMediaNotifyContinued);
    if (m_endOfData)
        NotifyEarly(kMediaNotifyDecoded);
}

void CPlaybackDevice::DropNext()
{
    m_next.reset();
    m_nextNotify = nullptr;
    m_seamAt = -1;
    m_nextEnd = -1;
}

// How long until the output reaches the seam, so that the device looks then and the seam is announced on
// time; kOutputWaitMs when none is near.
int CPlaybackDevice::MillisecondsToSeam()
{
    if (m_seamAt < 0)
        return kOutputWaitMs;
    const std::int64_t left = m_seamAt - (m_written - std::max(m_output.Delay(), 0L));
    return static_cast<int>(std::clamp<std::int64_t>(left * 1000 / m_rate + 1, 1, kOutputWaitMs));
}

void CPlaybackDevice::WaitForOutput()
{
    const int room = m_output.Wait(m_wakeFd, MillisecondsToSeam());
    if (room < 0) {
        LoseOutput();
        return;
    }
    // An output that reports room and then takes nothing would make this thread spin: pause briefly instead.
    if (room > 0 && ++m_emptyWrites > 2)
        WaitForWake(m_wakeFd, 10);
}

void CPlaybackDevice::WaitForEnd()
{
    Track();
    const long delay = std::max(m_output.Delay(), 0L);
    if (delay == 0 || Clock::now() >= m_endDeadline) {
        if (m_seamAt >= 0)
            PassSeam(0);
        ReachEnd(m_endFlags);
        return;
    }
    WaitForWake(m_wakeFd, static_cast<int>(std::min<long>(delay * 1000 / m_rate + 1, MillisecondsToSeam())));
}

std::int64_t CPlaybackDevice::HoldSound()
{
    // What the output discards was never heard, so the position is what it had taken before.
    const long dropped = std::max(m_output.Drop(), 0L);
    const std::int64_t heard = Believable(m_base + m_written - dropped);
    return Known() ? std::min(heard, m_length) : heard;
}

std::int64_t CPlaybackDevice::Believable(std::int64_t heard)
{
    // An output cannot play faster than real time, yet some report no delay at all while a stream starts
    // (PulseAudio's before its first timing update), which would put the position up to a buffer ahead.
    // Growth is therefore capped at real-time pace with 5 % and 1 ms of slack, enough to catch up after a
    // reading that was too low.
    const Clock::time_point now = Clock::now();
    const std::int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(now - m_believedTime).count();
    const std::int64_t limit = m_believed + us * m_rate * 105 / 100 / 1000000 + m_rate / 1000;
    m_believed = std::max(m_base, std::min(heard, limit));
    m_believedTime = now;
    return m_believed;
}

void CPlaybackDevice::Hold(int mode, std::int64_t frame)
{
    m_mode = mode;
    m_held = frame;
    Publish(mode, frame, false);
}

void CPlaybackDevice::ReachEnd(int flags, int failure)
{
    {
        std::lock_guard lock(m_snapshotMutex);
        m_snapshot.failure = flags == kMediaNotifyFailure ? failure : kMediaOk;
    }
    // Without a length, the end is the last frame written of the track being heard.
    const std::int64_t end = Known() ? m_length : m_base + (m_seamAt >= 0 ? m_seamAt : m_written);
    DropNext();
    if (m_outputOpen)
        m_output.Drop();
    Hold(kMediaModeStopped, end);
    Notify(flags);
}

void CPlaybackDevice::LoseOutput()
{
    // The output is gone; release it so that the next play opens it afresh.
    m_output.Close();
    m_outputOpen = false;
    ReachEnd(kMediaNotifyFailure, kMediaErrOutput);
}

void CPlaybackDevice::Notify(int flags)
{
    IMediaNotifyTarget *target = m_notify;
    m_notify = nullptr;
    std::lock_guard lock(m_notifyMutex);
    if (target != nullptr && !m_discarded)
        target->OnMediaNotify(flags);
}

void CPlaybackDevice::NotifyEarly(int flags)
{
    std::lock_guard lock(m_notifyMutex);
    if (m_notify != nullptr && !m_discarded)
        m_notify->OnMediaProgress(flags);
}

void CPlaybackDevice::Publish(int mode, std::int64_t heard, bool running)
{
    std::lock_guard lock(m_snapshotMutex);
    m_snapshot.length = m_length;
    m_snapshot.mode = mode;
    m_snapshot.heard = heard;
    m_snapshot.written = m_mode == kMediaModePlaying ? m_base + m_written : heard;
    m_snapshot.time = Clock::now();
    m_snapshot.running = running;
}
