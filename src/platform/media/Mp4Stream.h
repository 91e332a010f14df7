#pragma once

#include "platform/media/IByteInput.h"
#include "platform/media/IDecoder.h"
#include "platform/media/Mp4Module.h"
#include "platform/media/ReplayGain.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The registry's name for AAC in MP4 (.m4a, .mp4).
inline constexpr const char *kMp4Decoder = "AAC";

// AAC in an MP4 file, decoded by the FFmpeg module (Mp4Module.h), which is loaded the first time such a file is
// opened and kept from then on. Without the module such files are refused with kMediaErrNoModule, and nothing
// else changes. This side reads the ReplayGain items (----:com.apple.iTunes:replaygain_track_gain and the
// like) and applies the gain stage.
//
// IDecoder's threading and ownership.
class CMp4Stream final : public IDecoder
{
  public:
    // An MP4 file begins with its 'ftyp' box: size, then the type.
    static bool Sniff(const unsigned char *head, std::size_t size);
    // Opens the stream on input (at its start) through the module. Returns kMediaOk, kMediaErrNoModule,
    // kMediaErrNotMpegAudio (no AAC track that can be decoded), kMediaErrResources, or kMediaErrRead once
    // cancel (may be null, not kept) is set.
    static int Open(std::unique_ptr<IByteInput> input, std::unique_ptr<IDecoder> &decoder,
                    const std::atomic<bool> *cancel = nullptr);
    // The same through the opener given (null: no module).
    static int OpenWith(Mp4AudioOpener *opener, std::unique_ptr<IByteInput> input, std::unique_ptr<IDecoder> &decoder,
                        const std::atomic<bool> *cancel = nullptr);

    const char *CodecName() const override { return kMp4Decoder; }
    unsigned Rate() const override { return m_audio->Rate(); }
    unsigned Channels() const override { return m_audio->Channels(); }
    std::int64_t LengthFrames() const override { return m_audio->LengthFrames(); }
    const SReplayGainTags &GainTags() const override { return m_gainTags; }
    void SetGain(const SGainStage &stage) override { m_gain = stage; }
    bool Seek(std::int64_t frame) override { return m_audio->Seek(frame); }
    long Read(std::int16_t *dest, std::size_t maxFrames) override;

  private:
    CMp4Stream(std::unique_ptr<IByteInput> input, std::unique_ptr<IMp4Audio> audio);

    std::unique_ptr<IByteInput> m_input;
    std::unique_ptr<IMp4Audio> m_audio; // declared after the input: gone before it
    SReplayGainTags m_gainTags;
    SGainStage m_gain;
};

// Where the player looks for the module: beside the programs, in the module folder (bin/../lib/<triplet>/kestrofon).
std::string Mp4ModulePath();
// The module's opener, from the module at path: loaded on the first call for that path and kept. Null (and said
// once on standard error) when the module or its entry point is missing. Any thread.
Mp4AudioOpener *LoadMp4Module(const std::string &path);
