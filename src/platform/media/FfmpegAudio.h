#pragma once
// The decoder inside the FFmpeg module (Mp4Module.h): libavformat reads the MP4 through the IByteInput, libavcodec
// decodes the AAC track, libswresample makes 16-bit interleaved frames of it (and stereo of more channels).
//
// Exact as the MPEG decoder is: the frame count comes from the track's edit list (which says where the
// encoder's delay ends and how long the audio is), else from an iTunSMPB item; decoding drops what lies
// outside, by each packet's time stamp, so the length, a seek and a play from the start agree to the frame.

#include "platform/media/IByteInput.h"
#include "platform/media/Mp4Module.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwrContext;

class CFfmpegAudio final : public IMp4Audio
{
  public:
    // As Mp4AudioOpener.
    static int Open(IByteInput &input, const std::atomic<bool> *cancel, std::unique_ptr<CFfmpegAudio> &audio);
    ~CFfmpegAudio() override;
    CFfmpegAudio(const CFfmpegAudio &) = delete;
    CFfmpegAudio &operator=(const CFfmpegAudio &) = delete;

    unsigned Rate() const override { return m_rate; }
    unsigned Channels() const override { return m_channels; }
    std::int64_t LengthFrames() const override { return m_length; }
    const char *Tag(const char *name) const override;
    bool Seek(std::int64_t frame) override;
    long Read(std::int16_t *dest, std::size_t maxFrames) override;

  private:
    explicit CFfmpegAudio(IByteInput &input) : m_input(input) {}
    int OpenStreams();
    // The length and the origin, once the first frame has given the rate. False when the track has no length.
    bool TakeTiming();
    std::int64_t ToFrames(std::int64_t stamp) const; // a time stamp of the track in frames
    // Decodes on into m_pending; false at the end of what can be played, or on a read error (m_failed).
    bool DecodeMore();
    // The frame into m_pending; false when it cannot be given in the stream's format.
    bool Convert(const AVFrame &frame);
    bool MakeConverter(const AVFrame &frame);
    static int ReadCallback(void *opaque, std::uint8_t *buffer, int size);
    static std::int64_t SeekCallback(void *opaque, std::int64_t offset, int whence);
    static int InterruptCallback(void *opaque);

    IByteInput &m_input;
    const std::atomic<bool> *m_cancel = nullptr; // set only while the open runs
    AVIOContext *m_io = nullptr;
    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_codec = nullptr;
    SwrContext *m_swr = nullptr;
    AVChannelLayout m_swrLayout{}; // what m_swr takes
    int m_swrFormat = -1;
    AVPacket *m_packet = nullptr;
    AVFrame *m_frame = nullptr;
    int m_stream = -1;
    unsigned m_rate = 0;
    unsigned m_channels = 0;
    std::int64_t m_length = 0;
    // The track's time stamps in frames: a packet's stamp less this is its first frame's place in the audio.
    // Where an edit list is followed it is 0 (the delay's packets have negative stamps); an iTunSMPB item makes
    // it the delay.
    std::int64_t m_origin = 0;
    std::int64_t m_firstPacketStamp = 0; // the track's first stamp, in its own time base
    bool m_sawPacket = false;
    std::int64_t m_position = 0;  // the next frame Read gives
    std::int64_t m_nextStart = 0; // where the next decoded frame lies when its packet has no stamp
    std::vector<std::int16_t> m_pending;
    std::size_t m_pendingAt = 0;     // frames of m_pending already given
    std::int64_t m_pendingStart = 0; // the place of m_pending's first frame in the audio
    bool m_draining = false;
    bool m_ended = false;
    bool m_failed = false;
    bool m_readError = false; // the input failed a read: the stream can no longer be decoded
};

// The module's entry point, as Mp4AudioOpener: what the player finds by kMp4OpenSymbol (and the fuzz target calls).
extern "C" Mp4AudioOpener KestrofonMp4OpenV1;
