#pragma once

#include "platform/media/IByteInput.h"
#include "platform/media/IDecoder.h"
#include "platform/media/OggInput.h"
#include "platform/media/ReplayGain.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct OggVorbis_File;

// Ogg Vorbis decoded by libvorbisfile, the format's reference: the length from the last page's granule
// position, exact to the sample, and seeks exact to the sample. A chained file plays its links one after
// another while they keep the first one's rate and channel count, and ends where another format begins. More
// than two channels are mixed down to stereo. ReplayGain from the Vorbis comments.
//
// IDecoder's threading and ownership.
class CVorbisStream final : public IDecoder
{
  public:
    ~CVorbisStream() override;
    CVorbisStream(const CVorbisStream &) = delete;
    CVorbisStream &operator=(const CVorbisStream &) = delete;

    // Whether head (a file's first bytes) starts an Ogg stream whose first logical stream is Vorbis.
    static bool Sniff(const unsigned char *head, std::size_t size);
    // Returns kMediaOk, kMediaErrNotMpegAudio, kMediaErrResources, or kMediaErrRead (a read failed, or cancel
    // was set).
    static int Open(std::unique_ptr<IByteInput> input, std::unique_ptr<IDecoder> &decoder,
                    const std::atomic<bool> *cancel = nullptr);

    const char *CodecName() const override { return "Vorbis"; }
    unsigned Rate() const override { return m_rate; }
    unsigned Channels() const override { return m_outChannels; }
    std::int64_t LengthFrames() const override { return m_length; }
    const SReplayGainTags &GainTags() const override { return m_gainTags; }
    void SetGain(const SGainStage &stage) override { m_gain = stage; }

    bool Seek(std::int64_t frame) override;
    long Read(std::int16_t *dest, std::size_t maxFrames) override;

  private:
    explicit CVorbisStream(std::unique_ptr<IByteInput> input);

    std::unique_ptr<IByteInput> m_input;
    SOggSource m_source;
    std::unique_ptr<OggVorbis_File> m_file;
    bool m_opened = false;
    unsigned m_rate = 0;
    unsigned m_channels = 0;
    unsigned m_outChannels = 0;
    std::int64_t m_length = kUnknownLength;
    std::int64_t m_position = 0;
    SReplayGainTags m_gainTags;
    SGainStage m_gain;
};
