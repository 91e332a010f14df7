#pragma once

#include "platform/media/IByteInput.h"
#include "platform/media/IDecoder.h"
#include "platform/media/ReplayGain.h"

#include <FLAC/stream_decoder.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Native FLAC decoded by libFLAC, the format's reference decoder, which reads through the input: the length
// from STREAMINFO's sample count (unknown where the encoder left it out), seeks exact to the sample, the
// ReplayGain of the Vorbis comment block. Samples wider than 16 bits are rounded to 16; more than two channels
// are mixed down to stereo.
//
// IDecoder's threading and ownership.
class CFlacStream final : public IDecoder
{
  public:
    ~CFlacStream() override;
    CFlacStream(const CFlacStream &) = delete;
    CFlacStream &operator=(const CFlacStream &) = delete;

    // Whether head (a file's first bytes) starts a native FLAC stream.
    static bool Sniff(const unsigned char *head, std::size_t size);
    // Opens the stream on input (at its start) and reads its metadata. Returns kMediaOk, kMediaErrNotMpegAudio
    // (not FLAC, or a stream this player cannot play), kMediaErrResources, or kMediaErrRead once cancel is set.
    static int Open(std::unique_ptr<IByteInput> input, std::unique_ptr<IDecoder> &decoder,
                    const std::atomic<bool> *cancel = nullptr);

    const char *CodecName() const override { return "FLAC"; }
    unsigned Rate() const override { return m_rate; }
    unsigned Channels() const override { return m_outChannels; }
    std::int64_t LengthFrames() const override { return m_length; }
    const SReplayGainTags &GainTags() const override { return m_gainTags; }
    void SetGain(const SGainStage &stage) override { m_gain = stage; }

    bool Seek(std::int64_t frame) override;
    long Read(std::int16_t *dest, std::size_t maxFrames) override;

  private:
    explicit CFlacStream(std::unique_ptr<IByteInput> input);
    struct SCallbacks;

    std::unique_ptr<IByteInput> m_input;
    FLAC__StreamDecoder *m_decoder = nullptr;
    bool m_readFailed = false;
    bool m_formatChanged = false; // a frame of another rate, width or channel count: the end of what plays
    unsigned m_rate = 0;
    unsigned m_bits = 0;
    unsigned m_channels = 0;    // in the stream
    unsigned m_outChannels = 0; // handed on: 1 or 2
    std::int64_t m_length = kUnknownLength;
    std::int64_t m_position = 0;
    // Decoded frames not yet handed on: 16-bit, m_outChannels each.
    std::vector<std::int16_t> m_pending;
    std::size_t m_pendingAt = 0; // in samples
    SReplayGainTags m_gainTags;
    SGainStage m_gain;
};
