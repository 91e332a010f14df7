#pragma once

#include "platform/media/IAudioOutput.h"
#include "platform/media/IMediaService.h"

#include <chrono>
#include <memory>
#include <mutex>

class CMpegDevice;

// The media control service over libmpg123 and an audio output: the text commands of IMediaService.h for
// the one MPEG device "mpeg". The device decodes and plays on its own thread (see CMpegDevice).
//
// Construction takes the output the service owns and plays through: by default ALSA's "default" PCM; tests
// and benchmarks pass a CNullOutput or a CCaptureOutput. Construction does no I/O and cannot fail; an output
// that cannot be opened makes "play" fail. Destruction closes an open device without sending its notice.
//
// No command holds its caller much longer than CMpegDevice::kCommandWait, whatever the sound system does: a
// device command that does not finish in time fails with kMediaErrTimeout. A device that cannot be closed in
// time is let go (it ends by itself once its output answers) and the next "open" gets a fresh output where
// the output can make one (IAudioOutput::Fresh), else fails with kMediaErrTimeout until the old device has
// let go. Destruction waits at most kShutdownWait.
class CMediaService final : public IMediaService
{
  public:
    CMediaService();
    explicit CMediaService(std::unique_ptr<IAudioOutput> output);
    ~CMediaService() override;
    CMediaService(const CMediaService &) = delete;
    CMediaService &operator=(const CMediaService &) = delete;

    int SendString(std::string_view command, char *reply, std::size_t replySize, IMediaNotifyTarget *notify) override;
    // Opens path on the caller's thread, then queues it on the device (see IMediaService::Continue).
    int Continue(const std::string &path, IMediaNotifyTarget *notify) override;
    void SetReplayGain(const SReplayGainSetting &setting) override;
    SReplayGainTags TrackGain() const override;

    // kMediaModeNotOpen, or the open device's mode (kMediaModeStopped, kMediaModePlaying, kMediaModePaused).
    // Any thread; does no I/O.
    int Mode() const;

    static constexpr std::chrono::milliseconds kShutdownWait{1000};

  private:
    mutable std::mutex m_mutex; // one command at a time
    std::shared_ptr<IAudioOutput> m_output;
    std::shared_ptr<CMpegDevice> m_device;
    SReplayGainSetting m_gain;
};
