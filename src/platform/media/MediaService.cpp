#include "platform/media/MediaService.h"

#include "platform/media/AlsaOutput.h"
#include "platform/media/MediaCodes.h"
#include "platform/media/MediaCommand.h"
#include "platform/media/MpegDevice.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace
{

void PutReply(char *reply, std::size_t replySize, std::uint32_t value)
{
    if (reply == nullptr || replySize == 0)
        return;
    char text[16];
    const auto result = std::to_chars(text, text + sizeof text, value);
    const std::size_t length = std::min(static_cast<std::size_t>(result.ptr - text), replySize - 1);
    std::memcpy(reply, text, length);
    reply[length] = '\0';
}

} // namespace

CMediaService::CMediaService() : CMediaService(std::make_unique<CAlsaOutput>()) {}

CMediaService::CMediaService(std::unique_ptr<IAudioOutput> output) : m_output(std::move(output)) {}

CMediaService::~CMediaService()
{
    std::lock_guard lock(m_mutex);
    if (m_device)
        m_device->Discard(kShutdownWait);
    m_device.reset();
}

int CMediaService::SendString(std::string_view command, char *reply, std::size_t replySize, IMediaNotifyTarget *notify)
{
    if (reply != nullptr && replySize > 0)
        reply[0] = '\0';
    SMediaCommand parsed;
    const int parseResult = ParseMediaCommand(command, parsed);
    if (parseResult != kMediaOk)
        return parseResult;

    std::lock_guard lock(m_mutex);
    using EKind = SMediaCommand::EKind;
    if (parsed.kind == EKind::Open) {
        if (m_device)
            return kMediaErrAlreadyOpen;
        if (!m_output)
            return kMediaErrOutput;
        if (m_output.use_count() > 1) {
            // A device let go of while stuck still holds the output.
            std::unique_ptr<IAudioOutput> fresh = m_output->Fresh();
            if (!fresh)
                return kMediaErrTimeout;
            m_output = std::move(fresh);
        }
        const int result = CMpegDevice::Open(parsed.path, m_output, m_device);
        if (m_device)
            m_device->SetReplayGain(m_gain);
        return result;
    }
    if (!m_device)
        return kMediaErrNotOpen;
    switch (parsed.kind) {
    case EKind::Play:
        return m_device->Play(parsed.fromMs, parsed.notify ? notify : nullptr);
    case EKind::Pause:
        return m_device->Pause();
    case EKind::Resume:
        return m_device->Resume();
    case EKind::Stop:
        return m_device->Stop();
    case EKind::Close: {
        // Closed either way: a device that did not close in time is let go and ends by itself.
        const int result = m_device->Close();
        if (result == kMediaErrTimeout)
            m_device->Discard(std::chrono::milliseconds(0));
        m_device.reset();
        return result;
    }
    case EKind::StatusLength:
        PutReply(reply, replySize, m_device->LengthMs());
        return kMediaOk;
    case EKind::StatusPosition:
        PutReply(reply, replySize, m_device->PositionMs());
        return kMediaOk;
    case EKind::Open:
        break;
    }
    return kMediaErrSyntax;
}

int CMediaService::Continue(const std::string &path, IMediaNotifyTarget *notify)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_device)
            return kMediaErrNotOpen;
    }
    // The file is read and scanned before the lock is taken, so status queries meanwhile are answered.
    std::unique_ptr<CMpegStream> stream;
    const int err = CMpegStream::Open(path, stream);
    if (err != kMediaOk)
        return err;
    std::lock_guard lock(m_mutex);
    if (!m_device)
        return kMediaErrNotOpen;
    // Its own gain: each track of a list is evened out by what it says of itself.
    stream->SetGain(ChooseGainStage(stream->GainTags(), m_gain));
    return m_device->Continue(std::move(stream), notify);
}

void CMediaService::SetReplayGain(const SReplayGainSetting &setting)
{
    std::lock_guard lock(m_mutex);
    m_gain = setting;
    if (m_device)
        m_device->SetReplayGain(setting);
}

SReplayGainTags CMediaService::TrackGain() const
{
    std::lock_guard lock(m_mutex);
    return m_device ? m_device->GainTags() : SReplayGainTags{};
}

int CMediaService::Mode() const
{
    std::lock_guard lock(m_mutex);
    return m_device ? m_device->Mode() : kMediaModeNotOpen;
}
