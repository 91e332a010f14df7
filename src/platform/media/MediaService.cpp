#include "platform/media/MediaService.h"

#include "platform/media/AlsaOutput.h"
#include "platform/media/IMediaNotifyTarget.h"
#include "platform/media/MediaCodes.h"
#include "platform/media/MediaCommand.h"
#include "platform/media/DecoderRegistry.h"
#include "platform/media/PlaybackDevice.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace
{

// A command sent while a background open runs, carried out when it has succeeded.
struct SKeptCommand {
    SMediaCommand command;
    IMediaNotifyTarget *notify = nullptr;
};

} // namespace

struct CMediaService::SCore {
    mutable std::mutex mutex; // one command at a time
    std::condition_variable openEnded;
    std::shared_ptr<IAudioOutput> output;
    std::shared_ptr<CPlaybackDevice> device;
    SReplayGainSetting gain;
    EOpening opening = EOpening::OnCaller;
    DecoderOpener opener; // fixed at construction
    bool ended = false;  // the service is gone; a background thread that ends later drops what it opened

    // The background open under way, by its cancel flag; the commands kept for it; the error of the last one
    // when it failed.
    std::shared_ptr<std::atomic<bool>> pendingOpen;
    std::vector<SKeptCommand> kept;
    int openError = kMediaOk;
    // The result of the last play on the device (kMediaOk when it played).
    int playError = kMediaOk;

    // Where the plays kept for a background open would start.
    std::uint32_t KeptFrom() const
    {
        std::uint32_t from = 0;
        for (const SKeptCommand &k : kept)
            if (k.command.kind == SMediaCommand::EKind::Play)
                from = k.command.fromMs;
        return from;
    }
    // Counts the commands that drop a continuation, and the continuations: a continuation opened meanwhile is
    // not queued. The open of the latest continuation in the background stops when one of them comes.
    std::uint64_t commands = 0;
    std::shared_ptr<std::atomic<bool>> continuationCancel;

    // A file opened ahead of its Continue (Prepare), and the Continue that waits for its open, if one does.
    struct SPrepared {
        std::string path;
        std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
        bool done = false;
        int result = kMediaOk;
        std::unique_ptr<IDecoder> decoder;
        IMediaNotifyTarget *notify = nullptr;
        std::weak_ptr<CPlaybackDevice> device;
        std::uint64_t commandsThen = 0;
    };
    std::shared_ptr<SPrepared> prepared;
    std::shared_ptr<SPrepared> waiting; // taken by a Continue before its open ended

    void DropPrepared()
    {
        if (prepared)
            prepared->cancel->store(true);
        prepared.reset();
    }

    // A continuation that waited for its prepared file: queued once that is open, unless the caller has moved
    // on meanwhile (it then hears nothing, as with a continuation opened in the background).
    void QueuePrepared(SPrepared &p)
    {
        if (ended || commands != p.commandsThen)
            return;
        const int result =
            p.result == kMediaOk ? QueueContinuation(std::move(p.decoder), p.notify, p.device, p.commandsThen) : p.result;
        if (result != kMediaOk && p.notify != nullptr)
            p.notify->OnMediaProgress(kMediaNotifyNotContinued);
    }

    void CountCommand()
    {
        ++commands;
        if (continuationCancel)
            continuationCancel->store(true);
        continuationCancel.reset();
    }

    int OpenStream(const std::string &path, std::unique_ptr<IDecoder> &stream, const std::atomic<bool> *cancel) const
    {
        return opener ? opener(path, stream, cancel) : OpenDecoder(path, stream, cancel);
    }

    // A device let go of while stuck still holds the output: a new device gets a fresh one.
    int TakeOutput()
    {
        if (!output)
            return kMediaErrOutput;
        if (output.use_count() > 1) {
            std::unique_ptr<IAudioOutput> fresh = output->Fresh();
            if (!fresh)
                return kMediaErrTimeout;
            output = std::move(fresh);
        }
        return kMediaOk;
    }

    int StartDevice(std::unique_ptr<IDecoder> stream)
    {
        const int result = CPlaybackDevice::Start(std::move(stream), output, device);
        if (device)
            device->SetReplayGain(gain);
        return result;
    }

    // The commands of an open device.
    int Execute(const SMediaCommand &parsed, IMediaNotifyTarget *notify)
    {
        using EKind = SMediaCommand::EKind;
        switch (parsed.kind) {
        case EKind::Play:
            // Kept, so that a play carried out after a background open can still be seen to have failed.
            {
                const int result = device->Play(parsed.fromMs, parsed.notify ? notify : nullptr);
                playError = result == kMediaErrTimeout ? kMediaOk : result; // a late play still plays
                return result;
            }
        case EKind::Pause:
            return device->Pause();
        case EKind::Resume:
            return device->Resume();
        case EKind::Stop:
            return device->Stop();
        case EKind::Close: {
            // Closed either way: a device that did not close in time is let go and ends by itself.
            const int result = device->Close();
            if (result == kMediaErrTimeout)
                device->Discard(std::chrono::milliseconds(0));
            device.reset();
            return result;
        }
        case EKind::StatusLength:
        case EKind::StatusPosition:
        case EKind::Open:
            break;
        }
        return kMediaErrSyntax;
    }

    // The commands while a background open runs: they wait for it, "close" abandons it.
    int ExecuteWhileOpening(const SMediaCommand &parsed, IMediaNotifyTarget *notify)
    {
        using EKind = SMediaCommand::EKind;
        switch (parsed.kind) {
        case EKind::Close:
            AbandonOpen();
            return kMediaOk;
        default:
            kept.push_back({parsed, notify});
            return kMediaOk;
        }
    }

    void AbandonOpen()
    {
        if (pendingOpen)
            pendingOpen->store(true);
        pendingOpen.reset();
        kept.clear();
        openEnded.notify_all();
    }

    // Where a background open ends: the device starts and the kept commands are carried out, unless the open
    // was abandoned meanwhile.
    void EndOpen(const std::shared_ptr<std::atomic<bool>> &cancel, int result, std::unique_ptr<IDecoder> stream)
    {
        if (ended || pendingOpen != cancel)
            return;
        pendingOpen.reset();
        const std::vector<SKeptCommand> commandsKept = std::move(kept);
        kept.clear();
        if (result == kMediaOk)
            result = StartDevice(std::move(stream));
        openError = result;
        if (result == kMediaOk)
            for (const SKeptCommand &k : commandsKept)
                if (device)
                    Execute(k.command, k.notify);
        openEnded.notify_all();
    }

    // Queues an opened continuation on the device it was asked for, unless a command came since.
    int QueueContinuation(std::unique_ptr<IDecoder> stream, IMediaNotifyTarget *notify,
                          const std::weak_ptr<CPlaybackDevice> &askedOf, std::uint64_t commandsThen)
    {
        if (ended || !device || device != askedOf.lock())
            return kMediaErrNotOpen;
        if (commands != commandsThen)
            return kMediaErrNotReady;
        // Its own gain: each track of a list is evened out by what it says of itself.
        stream->SetGain(ChooseGainStage(stream->GainTags(), gain));
        return device->Continue(std::move(stream), notify);
    }
};

CMediaService::CMediaService() : CMediaService(std::make_unique<CAlsaOutput>()) {}

CMediaService::CMediaService(std::unique_ptr<IAudioOutput> output, EOpening opening, DecoderOpener opener)
    : m_core(std::make_shared<SCore>())
{
    m_core->output = std::move(output);
    m_core->opening = opening;
    m_core->opener = std::move(opener);
}

CMediaService::~CMediaService()
{
    std::lock_guard lock(m_core->mutex);
    m_core->ended = true;
    m_core->AbandonOpen();
    m_core->CountCommand(); // stops a continuation's open
    if (m_core->device)
        m_core->device->Discard(kShutdownWait);
    m_core->device.reset();
}

int CMediaService::Open(const std::string &source)
{
    if (source.empty() || source.find('\0') != std::string::npos)
        return kMediaErrFileNotFound;
    SCore &core = *m_core;
    std::lock_guard lock(core.mutex);
    core.CountCommand();
    if (core.device || core.pendingOpen)
        return kMediaErrAlreadyOpen;
    core.openError = kMediaOk;
    core.playError = kMediaOk;
    core.DropPrepared();
    if (const int err = core.TakeOutput(); err != kMediaOk)
        return err;
    if (core.opening == EOpening::OnCaller) {
        std::unique_ptr<IDecoder> stream;
        const int err = core.OpenStream(source, stream, nullptr);
        return err != kMediaOk ? err : core.StartDevice(std::move(stream));
    }
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    try {
        std::thread([core = m_core, path = source, cancel] {
            std::unique_ptr<IDecoder> stream;
            const int result = core->OpenStream(path, stream, cancel.get());
            std::lock_guard endLock(core->mutex);
            core->EndOpen(cancel, result, std::move(stream));
        }).detach();
    } catch (const std::system_error &) {
        return kMediaErrResources;
    }
    core.pendingOpen = std::move(cancel); // the thread looks at it only under the lock held here
    return kMediaOk;
}

int CMediaService::Command(const SMediaCommand &command, IMediaNotifyTarget *notify)
{
    SCore &core = *m_core;
    std::lock_guard lock(core.mutex);
    core.CountCommand();
    if (core.pendingOpen)
        return core.ExecuteWhileOpening(command, notify);
    if (!core.device) {
        const int err = core.openError != kMediaOk ? core.openError : kMediaErrNotOpen;
        if (command.kind == SMediaCommand::EKind::Close)
            core.openError = kMediaOk;
        return err;
    }
    if (command.kind == SMediaCommand::EKind::Close) {
        core.playError = kMediaOk;
        core.DropPrepared();
    }
    return core.Execute(command, notify);
}

int CMediaService::Play(std::uint32_t fromMs, IMediaNotifyTarget *notify)
{
    SMediaCommand command;
    command.kind = SMediaCommand::EKind::Play;
    command.fromMs = fromMs;
    command.notify = notify != nullptr;
    return Command(command, notify);
}

int CMediaService::Pause()
{
    return Command({SMediaCommand::EKind::Pause, {}, 0, false}, nullptr);
}

int CMediaService::Resume()
{
    return Command({SMediaCommand::EKind::Resume, {}, 0, false}, nullptr);
}

int CMediaService::Stop()
{
    return Command({SMediaCommand::EKind::Stop, {}, 0, false}, nullptr);
}

int CMediaService::Close()
{
    return Command({SMediaCommand::EKind::Close, {}, 0, false}, nullptr);
}

SPlaybackStatus CMediaService::Status() const
{
    const SCore &core = *m_core;
    std::lock_guard lock(core.mutex);
    SPlaybackStatus status;
    if (core.device) {
        status.mode = core.device->Mode();
        status.positionMs = core.device->PositionMs();
        status.lengthMs = core.device->LengthMs();
        status.error = core.playError != kMediaOk ? core.playError : core.device->Failure();
    } else if (core.pendingOpen) {
        status.mode = kMediaModeStopped;
        status.opening = true;
        status.positionMs = core.KeptFrom();
    } else {
        status.error = core.openError;
    }
    return status;
}

bool CMediaService::AwaitOpen(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_core->mutex);
    return m_core->openEnded.wait_until(lock, deadline, [this] { return !m_core->pendingOpen; });
}

int CMediaService::Continue(const std::string &path, IMediaNotifyTarget *notify)
{
    std::weak_ptr<CPlaybackDevice> device;
    std::uint64_t commandsThen = 0;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(m_core->mutex);
        if (!m_core->device)
            return kMediaErrNotOpen;
        device = m_core->device;
        m_core->CountCommand(); // only the latest continuation may be queued
        commandsThen = m_core->commands;
        m_core->continuationCancel = cancel;
        // Opened ahead: queued now, or as soon as its open ends. The caller hears of a failure as it would of
        // an open made now in the background.
        if (const std::shared_ptr<SCore::SPrepared> p = m_core->prepared; p && p->path == path) {
            m_core->prepared.reset();
            p->notify = notify;
            p->device = device;
            p->commandsThen = commandsThen;
            if (p->done) {
                m_core->QueuePrepared(*p);
            } else {
                m_core->waiting = p; // the open's thread queues it; a command meanwhile stops that open
                m_core->continuationCancel = p->cancel;
            }
            return kMediaOk;
        }
    }
    if (m_core->opening == EOpening::InBackground) {
        try {
            std::thread([core = m_core, path, notify, device, commandsThen, cancel] {
                std::unique_ptr<IDecoder> stream;
                const int opened = core->OpenStream(path, stream, cancel.get());
                std::lock_guard lock(core->mutex);
                if (core->ended || core->commands != commandsThen)
                    return; // abandoned: the caller has moved on and hears nothing of it
                const int result =
                    opened == kMediaOk ? core->QueueContinuation(std::move(stream), notify, device, commandsThen) : opened;
                // The caller took the answer for a yes: it hears that nothing will follow after all.
                if (result != kMediaOk && notify != nullptr)
                    notify->OnMediaProgress(kMediaNotifyNotContinued);
            }).detach();
        } catch (const std::system_error &) {
            return kMediaErrResources;
        }
        return kMediaOk;
    }
    // The file is read and scanned before the lock is taken, so status queries meanwhile are answered.
    std::unique_ptr<IDecoder> stream;
    const int err = m_core->OpenStream(path, stream, nullptr);
    if (err != kMediaOk)
        return err;
    std::lock_guard lock(m_core->mutex);
    return m_core->QueueContinuation(std::move(stream), notify, device, commandsThen);
}

void CMediaService::Prepare(const std::string &path)
{
    if (m_core->opening != EOpening::InBackground)
        return;
    auto prepared = std::make_shared<SCore::SPrepared>();
    prepared->path = path;
    {
        std::lock_guard lock(m_core->mutex);
        if (m_core->prepared && m_core->prepared->path == path)
            return; // under way or done already
        m_core->DropPrepared();
        m_core->prepared = prepared;
    }
    try {
        std::thread([core = m_core, prepared] {
            std::unique_ptr<IDecoder> decoder;
            const int result = core->OpenStream(prepared->path, decoder, prepared->cancel.get());
            std::lock_guard lock(core->mutex);
            if (core->ended || (core->prepared != prepared && core->waiting != prepared))
                return; // replaced or dropped: what was opened closes here
            prepared->done = true;
            prepared->result = result;
            prepared->decoder = std::move(decoder);
            if (core->waiting == prepared) {
                core->waiting.reset();
                core->QueuePrepared(*prepared);
            }
        }).detach();
    } catch (const std::system_error &) {
        std::lock_guard lock(m_core->mutex);
        if (m_core->prepared == prepared)
            m_core->prepared.reset(); // no thread to spare: the Continue opens it as before
    }
}

void CMediaService::SetReplayGain(const SReplayGainSetting &setting)
{
    std::lock_guard lock(m_core->mutex);
    m_core->gain = setting;
    if (m_core->device)
        m_core->device->SetReplayGain(setting);
}

SReplayGainTags CMediaService::TrackGain() const
{
    std::lock_guard lock(m_core->mutex);
    return m_core->device ? m_core->device->GainTags() : SReplayGainTags{};
}

int CMediaService::Mode() const
{
    std::lock_guard lock(m_core->mutex);
    if (m_core->device)
        return m_core->device->Mode();
    return m_core->pendingOpen ? kMediaModeStopped : kMediaModeNotOpen;
}
