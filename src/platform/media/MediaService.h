#pragma once

#include "platform/media/IAudioOutput.h"
#include "platform/media/IPlayback.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

class IDecoder;
struct SMediaCommand;

// Playback of files through the decoders of the registry (DecoderRegistry.h) and an audio output: the calls
// of IPlayback.h for one track at a time. The device decodes and plays on its own thread (see
// CPlaybackDevice). The text commands of kestrofon-mci reach it through SendMediaCommand (MediaCommand.h).
//
// Construction takes the output the service owns and plays through: by default ALSA's "default" PCM; tests
// and benchmarks pass a CNullOutput or a CCaptureOutput. Construction does no I/O and cannot fail; an output
// that cannot be opened makes Play fail with kMediaErrOutput. Destruction closes an open device without sending its notice.
//
// Opening: EOpening::OnCaller reads the file in Open and in Continue, on the caller's thread, and answers
// with the open's result. EOpening::InBackground (the player's) reads it on a thread of its own, as
// IPlayback describes, so that a long file, a cold disk or a slow file system never holds the caller; an
// open abandoned by "close" or by the service's end finishes by itself and is dropped.
//
// No command holds its caller much longer than CPlaybackDevice::kCommandWait, whatever the sound system does: a
// device command that does not finish in time fails with kMediaErrTimeout. A device that cannot be closed in
// time is let go (it ends by itself once its output answers) and the next Open gets a fresh output where
// the output can make one (IAudioOutput::Fresh), else fails with kMediaErrTimeout until the old device has
// let go. Destruction waits at most kShutdownWait.
class CMediaService final : public IPlayback
{
  public:
    enum class EOpening { OnCaller, InBackground };
    // How a file is opened: OpenDecoder (DecoderRegistry.h) by default; a test may hold an open back.
    using DecoderOpener = std::function<int(const std::string &path, std::unique_ptr<IDecoder> &decoder,
                                            const std::atomic<bool> *cancel)>;

    CMediaService();
    explicit CMediaService(std::unique_ptr<IAudioOutput> output, EOpening opening = EOpening::OnCaller,
                           DecoderOpener opener = {});
    ~CMediaService() override;
    CMediaService(const CMediaService &) = delete;
    CMediaService &operator=(const CMediaService &) = delete;

    int Open(const std::string &source) override;
    int Play(std::uint32_t fromMs, IMediaNotifyTarget *notify) override;
    int Pause() override;
    int Resume() override;
    int Stop() override;
    int Close() override;
    SPlaybackStatus Status() const override;
    bool AwaitOpen(std::chrono::steady_clock::time_point deadline) override;
    // Opens path (on the caller's thread, or in the background), then queues it on the device (see
    // IPlayback::Continue).
    int Continue(const std::string &path, IMediaNotifyTarget *notify) override;
    // Opens path on a thread of its own when the service opens in the background; ignored otherwise.
    void Prepare(const std::string &path) override;
    void SetReplayGain(const SReplayGainSetting &setting) override;
    SReplayGainTags TrackGain() const override;

    // kMediaModeNotOpen, or the open device's mode (kMediaModeStopped, kMediaModePlaying, kMediaModePaused);
    // kMediaModeStopped while an open runs in the background. Any thread; does no I/O.
    int Mode() const;

    static constexpr std::chrono::milliseconds kShutdownWait{1000};

  private:
    // Play, Pause, Resume, Stop and Close: on the device, kept while a background open runs.
    int Command(const SMediaCommand &command, IMediaNotifyTarget *notify);

    // Everything the service holds lives here, shared with the threads that open in the background: such a
    // thread may end after the service.
    struct SCore;
    std::shared_ptr<SCore> m_core;
};
