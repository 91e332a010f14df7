#pragma once

#include "platform/media/IByteInput.h"
#include "platform/media/IDecoder.h"
#include "platform/media/OggInput.h"
#include "platform/media/ReplayGain.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

struct OggOpusFile;

// Ogg Opus decoded by libopusfile at 48 kHz: the pre-skip taken off the start and the end trimmed by the last
// granule position, so length and seeks are exact to the sample, and the header's output gain applied. Mono
// and stereo play as they are (a chained link with another channel count ends what plays); more channels are
// mixed down to stereo by the library. ReplayGain from R128_TRACK_GAIN and R128_ALBUM_GAIN, on top of the
// output gain.
//
// IDecoder's threading and ownership.
class COpusStream final : public IDecoder
{
  public:
    ~COpusStream() override;
    COpusStream(const COpusStream &) = delete;
    COpusStream &operator=(const COpusStream &) = delete;

    // Whether head (a file's first bytes) starts an Ogg stream whose first logical stream is Opus.
    static bool Sniff(const unsigned char *head, std::size_t size);
    // Returns kMediaOk, kMediaErrNotMpegAudio, kMediaErrResources, or kMediaErrRead (a read failed, or cancel
    // was set).
    static int Open(std::unique_ptr<IByteInput> input, std::unique_ptr<IDecoder> &decoder,
                    const std::atomic<bool> *cancel = nullptr);

    const char *CodecName() const override { return "Opus"; }
    unsigned Rate() const override { return 48000; }
    unsigned Channels() const override { return m_outChannels; }
    std::int64_t LengthFrames() const override { return m_length; }
    const SReplayGainTags &GainTags() const override { return m_gainTags; }
    void SetGain(const SGainStage &stage) override { m_gain = stage; }

    bool Seek(std::int64_t frame) override;
    long Read(std::int16_t *dest, std::size_t maxFrames) override;

  private:
    explicit COpusStream(std::unique_ptr<IByteInput> input);

    std::unique_ptr<IByteInput> m_input;
    SOggSource m_source;
    OggOpusFile *m_file = nullptr;
    bool m_downmix = false; // more than two channels: read as stereo
    unsigned m_outChannels = 0;
    std::int64_t m_length = kUnknownLength;
    std::int64_t m_position = 0;
    SReplayGainTags m_gainTags;
    SGainStage m_gain;
};
