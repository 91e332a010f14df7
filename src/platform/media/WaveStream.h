#pragma once

#include "platform/media/IByteInput.h"
#include "platform/media/IDecoder.h"
#include "platform/media/ReplayGain.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct sf_private_tag;

// WAV (RIFF, RF64, WAVE_FORMAT_EXTENSIBLE) and AIFF/AIFC decoded by libsndfile: the length is the data
// chunk's frame count, seeks are exact, integer samples wider than 16 bits are rounded to 16 and float samples
// clipped at full scale; more than two channels are mixed down to stereo. These files carry no ReplayGain.
//
// IDecoder's threading and ownership.
class CWaveStream final : public IDecoder
{
  public:
    struct SSource; // what the library's callbacks read through, kept as long as the file is open

    ~CWaveStream() override;
    CWaveStream(const CWaveStream &) = delete;
    CWaveStream &operator=(const CWaveStream &) = delete;

    // Whether head (a file's first bytes) starts a RIFF/RF64 WAVE or an AIFF/AIFC file.
    static bool Sniff(const unsigned char *head, std::size_t size);
    // Returns kMediaOk, kMediaErrNotMpegAudio, kMediaErrResources, or kMediaErrRead (a read failed, or cancel
    // was set).
    static int Open(std::unique_ptr<IByteInput> input, std::unique_ptr<IDecoder> &decoder,
                    const std::atomic<bool> *cancel = nullptr);

    const char *CodecName() const override { return m_codecName; }
    unsigned Rate() const override { return m_rate; }
    unsigned Channels() const override { return m_outChannels; }
    std::int64_t LengthFrames() const override { return m_length; }
    const SReplayGainTags &GainTags() const override { return m_gainTags; }
    void SetGain(const SGainStage &stage) override { m_gain = stage; }

    bool Seek(std::int64_t frame) override;
    long Read(std::int16_t *dest, std::size_t maxFrames) override;

  private:
    explicit CWaveStream(std::unique_ptr<IByteInput> input);

    std::unique_ptr<IByteInput> m_input;
    std::unique_ptr<SSource> m_source;
    sf_private_tag *m_file = nullptr; // declared after what it reads through: closed before it
    bool m_readFailed = false;
    const char *m_codecName = "WAV";
    unsigned m_rate = 0;
    unsigned m_channels = 0;
    unsigned m_outChannels = 0;
    std::int64_t m_length = kUnknownLength;
    std::int64_t m_position = 0;
    std::vector<float> m_buffer; // one read's samples as the file has them
    SReplayGainTags m_gainTags;
    SGainStage m_gain;
};
