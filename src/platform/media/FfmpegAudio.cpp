#include "platform/media/FfmpegAudio.h"

#include "platform/media/MediaCodes.h"
#include "platform/media/Mp4Timing.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <type_traits>

namespace
{

constexpr int kIoBufferSize = 32 * 1024;
// How far before a seek's target decoding starts again. An AAC frame's output overlaps the frame before it, and
// with SBR (HE-AAC) the filter banks reach further: this is several frames of either, so that what a seek
// gives is what a play from the start gives there. All but the noise that the encoder had the decoder make up
// (perceptual noise substitution): its random generator goes on from where it was, as in every AAC decoder.
constexpr std::int64_t kSeekPreroll = 8192;
// A track longer than this (about 12 hours at 48 kHz) is damage, not audio.
constexpr std::int64_t kLongestTrack = std::int64_t{1} << 31;

// FFmpeg logs to standard error unless told not to; a library must not write to the terminal.
void QuietLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// The three numbers of an iTunSMPB item that matter, in hexadecimal after a first word of zeros: the encoder's
// delay, its padding at the end, and the length of the audio.
bool ParseSmpb(const char *text, std::int64_t &delay, std::int64_t &length)
{
    unsigned zero = 0, start = 0, padding = 0;
    unsigned long long frames = 0;
    if (text == nullptr || std::sscanf(text, " %x %x %x %llx", &zero, &start, &padding, &frames) != 4)
        return false;
    if (frames == 0 || frames >= static_cast<unsigned long long>(kLongestTrack))
        return false;
    delay = start;
    length = static_cast<std::int64_t>(frames);
    return true;
}

} // namespace

int CFfmpegAudio::ReadCallback(void *opaque, std::uint8_t *buffer, int size)
{
    auto &self = *static_cast<CFfmpegAudio *>(opaque);
    if (self.m_cancel != nullptr && self.m_cancel->load(std::memory_order_relaxed))
        return AVERROR_EXIT;
    const ssize_t n = self.m_input.Read(buffer, static_cast<std::size_t>(size));
    if (n < 0) {
        self.m_readError = true;
        return AVERROR(errno != 0 ? errno : EIO);
    }
    return n == 0 ? AVERROR_EOF : static_cast<int>(n);
}

std::int64_t CFfmpegAudio::SeekCallback(void *opaque, std::int64_t offset, int whence)
{
    auto &self = *static_cast<CFfmpegAudio *>(opaque);
    if (whence & AVSEEK_SIZE) {
        const std::int64_t size = self.m_input.Size();
        return size >= 0 ? size : AVERROR(ENOSYS);
    }
    const std::int64_t position = self.m_input.Seek(offset, whence & ~AVSEEK_FORCE);
    return position >= 0 ? position : AVERROR(errno != 0 ? errno : EIO);
}

int CFfmpegAudio::InterruptCallback(void *opaque)
{
    const auto &self = *static_cast<const CFfmpegAudio *>(opaque);
    return self.m_cancel != nullptr && self.m_cancel->load(std::memory_order_relaxed) ? 1 : 0;
}

CFfmpegAudio::~CFfmpegAudio()
{
    swr_free(&m_swr);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_format); // leaves the I/O context, which is ours
    if (m_io != nullptr)
        av_freep(&m_io->buffer);
    avio_context_free(&m_io);
    av_channel_layout_uninit(&m_swrLayout);
}

int CFfmpegAudio::Open(IByteInput &input, const std::atomic<bool> *cancel, std::unique_ptr<CFfmpegAudio> &audio)
{
    audio.reset();
    QuietLibrary();
    std::unique_ptr<CFfmpegAudio> a(new CFfmpegAudio(input));
    a->m_cancel = cancel;
    const auto cancelled = [&] { return cancel != nullptr && cancel->load(); };
    const int opened = a->OpenStreams();
    if (opened != kMediaOk)
        return cancelled() ? kMediaErrRead : opened;
    // The first frame says what the stream really is: the rate with SBR, which the container may give as half,
    // and the channels.
    if (!a->DecodeMore() || a->m_rate == 0)
        return cancelled() ? kMediaErrRead : a->m_failed ? kMediaErrRead : kMediaErrNotMpegAudio;
    if (!a->TakeTiming())
        return kMediaErrNotMpegAudio;
    // The first frame was placed before the origin was known.
    a->m_pendingStart -= a->m_origin;
    a->m_nextStart -= a->m_origin;
    a->m_cancel = nullptr;
    audio = std::move(a);
    return kMediaOk;
}

int CFfmpegAudio::OpenStreams()
{
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    auto *buffer = static_cast<unsigned char *>(av_malloc(kIoBufferSize));
    if (m_frame == nullptr || m_packet == nullptr || buffer == nullptr) {
        av_free(buffer);
        return kMediaErrResources;
    }
    const bool seekable = m_input.Seekable();
    m_io =
        avio_alloc_context(buffer, kIoBufferSize, 0, this, &ReadCallback, nullptr, seekable ? &SeekCallback : nullptr);
    if (m_io == nullptr) {
        av_free(buffer);
        return kMediaErrResources;
    }
    m_io->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
    m_format = avformat_alloc_context();
    if (m_format == nullptr)
        return kMediaErrResources;
    m_format->pb = m_io;
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    m_format->interrupt_callback = {&InterruptCallback, this};
    // The registry chose this decoder by the 'ftyp' box: no other demuxer is tried on the bytes.
    const AVInputFormat *mp4 = av_find_input_format("mp4");
    if (mp4 == nullptr)
        return kMediaErrNotMpegAudio;
    if (avformat_open_input(&m_format, nullptr, mp4, nullptr) < 0)
        return m_format == nullptr && m_readError ? kMediaErrRead : kMediaErrNotMpegAudio; // freed m_format

    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        AVStream *stream = m_format->streams[i];
        if (m_stream < 0 && stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
            stream->codecpar->codec_id == AV_CODEC_ID_AAC)
            m_stream = static_cast<int>(i);
        else
            stream->discard = AVDISCARD_ALL;
    }
    if (m_stream < 0)
        return kMediaErrNotMpegAudio;
    const AVStream *stream = m_format->streams[m_stream];
    if (stream->time_base.num <= 0 || stream->time_base.den <= 0)
        return kMediaErrNotMpegAudio;
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    if (codec == nullptr)
        return kMediaErrNotMpegAudio;
    m_codec = avcodec_alloc_context3(codec);
    if (m_codec == nullptr)
        return kMediaErrResources;
    if (avcodec_parameters_to_context(m_codec, stream->codecpar) < 0)
        return kMediaErrNotMpegAudio;
    m_codec->pkt_timebase = stream->time_base;
    // The delay and the padding are cut by the packets' time stamps here, the same way at the start and
    // after a seek: the decoder is not to drop samples of its own accord.
    m_codec->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
    m_codec->thread_count = 1;
    if (avcodec_open2(m_codec, codec, nullptr) < 0)
        return kMediaErrNotMpegAudio;
    return kMediaOk;
}

std::int64_t CFfmpegAudio::ToFrames(std::int64_t stamp) const
{
    return av_rescale_q(stamp, m_format->streams[m_stream]->time_base, AVRational{1, static_cast<int>(m_rate)});
}

bool CFfmpegAudio::TakeTiming()
{
    const AVStream *stream = m_format->streams[m_stream];
    if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0)
        return false;
    const std::int64_t whole = ToFrames(stream->duration);
    std::int64_t end = whole;
    m_origin = 0;
    // Where the track's time line begins at 0 it follows no edit list (one that cuts the delay makes the first
    // packets' stamps negative): the delay, if anything says so, is in an iTunSMPB item. Trusted only where it
    // fits in the track.
    const std::int64_t first = ToFrames(m_firstPacketStamp);
    std::int64_t delay = 0, length = 0;
    if (first >= 0 && ParseSmpb(Tag("iTunSMPB"), delay, length) && delay + length <= whole) {
        m_origin = first + delay;
        end = length;
    } else if (m_input.Seekable()) {
        // The edit's end to the frame, from the sample table (Mp4Timing.h), where FFmpeg followed that same edit.
        const std::optional<SMp4Timing> timing = ReadMp4Timing(m_input, static_cast<std::uint32_t>(stream->id));
        if (timing && timing->editStart == -m_firstPacketStamp && stream->time_base.num == 1 &&
            stream->time_base.den == timing->mediaTimescale)
            if (const std::optional<std::int64_t> exact = timing->ExactLength())
                end = ToFrames(*exact);
    }
    // A file cut short: its audio ends with the last packet that is whole in the file.
    const std::int64_t size = m_input.Size();
    if (size >= 0) {
        AVStream *s = m_format->streams[m_stream];
        const int count = avformat_index_get_entries_count(s);
        for (int i = 0; i < count; ++i) {
            const AVIndexEntry *entry = avformat_index_get_entry(s, i);
            if (entry != nullptr && entry->pos + entry->size > size) {
                end = std::min(end, ToFrames(entry->timestamp) - m_origin);
                break;
            }
        }
    }
    if (end <= 0 || end >= kLongestTrack)
        return false;
    m_length = end;
    m_position = 0;
    return true;
}

bool CFfmpegAudio::MakeConverter(const AVFrame &frame)
{
    AVChannelLayout in{};
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&in, frame.ch_layout.nb_channels);
    else if (av_channel_layout_copy(&in, &frame.ch_layout) < 0)
        return false;
    if (in.nb_channels <= 0) {
        av_channel_layout_uninit(&in);
        return false;
    }
    if (m_channels == 0)
        m_channels = in.nb_channels == 1 ? 1 : 2;
    AVChannelLayout out{};
    av_channel_layout_default(&out, static_cast<int>(m_channels));
    swr_free(&m_swr);
    // More channels than two are mixed down by the usual matrix (centre and surrounds at -3 dB, no LFE), scaled
    // so that the sum cannot clip.
    const bool made =
        swr_alloc_set_opts2(&m_swr, &out, AV_SAMPLE_FMT_S16, static_cast<int>(m_rate), &in,
                            static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr) >= 0 &&
        swr_init(m_swr) >= 0;
    av_channel_layout_uninit(&out);
    av_channel_layout_uninit(&m_swrLayout);
    m_swrLayout = in;
    m_swrFormat = frame.format;
    if (!made)
        swr_free(&m_swr);
    return made;
}

bool CFfmpegAudio::Convert(const AVFrame &frame)
{
    if (frame.nb_samples <= 0 || frame.sample_rate <= 0)
        return true; // nothing to give
    if (m_rate == 0)
        m_rate = static_cast<unsigned>(frame.sample_rate);
    else if (static_cast<unsigned>(frame.sample_rate) != m_rate)
        return false; // another stream in the same track: it cannot be played in this one's format
    const bool sameLayout = frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC
                                ? m_swrLayout.nb_channels == frame.ch_layout.nb_channels
                                : av_channel_layout_compare(&m_swrLayout, &frame.ch_layout) == 0;
    if (m_swr == nullptr || !sameLayout || frame.format != m_swrFormat)
        if (!MakeConverter(frame))
            return false;
    m_pending.resize(static_cast<std::size_t>(frame.nb_samples) * m_channels);
    auto *out = reinterpret_cast<std::uint8_t *>(m_pending.data());
    const int made = swr_convert(m_swr, &out, frame.nb_samples, const_cast<const std::uint8_t **>(frame.extended_data),
                                 frame.nb_samples);
    if (made < 0)
        return false;
    m_pending.resize(static_cast<std::size_t>(made) * m_channels);
    m_pendingAt = 0;
    const std::int64_t stamp = frame.pts != AV_NOPTS_VALUE ? frame.pts : frame.best_effort_timestamp;
    m_pendingStart = stamp != AV_NOPTS_VALUE ? ToFrames(stamp) - m_origin : m_nextStart;
    m_nextStart = m_pendingStart + made;
    return true;
}

bool CFfmpegAudio::DecodeMore()
{
    for (;;) {
        if (m_ended || m_failed)
            return false;
        int result = avcodec_receive_frame(m_codec, m_frame);
        if (result == 0) {
            const bool converted = Convert(*m_frame);
            av_frame_unref(m_frame);
            if (!converted) {
                m_ended = true;
                return false;
            }
            if (m_pending.empty())
                continue;
            return true;
        }
        if (result != AVERROR(EAGAIN) || m_draining) {
            // The decoder's end, or an error it cannot go on from: the end of what can be played.
            m_ended = true;
            return false;
        }
        result = av_read_frame(m_format, m_packet);
        if (result < 0) {
            if (m_readError) {
                m_failed = true;
                return false;
            }
            // The end of the file, or damage the demuxer cannot read past: what is decoded is given out.
            avcodec_send_packet(m_codec, nullptr);
            m_draining = true;
            continue;
        }
        if (m_packet->stream_index == m_stream) {
            if (!m_sawPacket && m_packet->pts != AV_NOPTS_VALUE)
                m_firstPacketStamp = m_packet->pts;
            m_sawPacket = true;
            // A damaged packet is passed over; its place stays silent.
            avcodec_send_packet(m_codec, m_packet);
        }
        av_packet_unref(m_packet);
    }
}

const char *CFfmpegAudio::Tag(const char *name) const
{
    const AVDictionaryEntry *entry = av_dict_get(m_format->metadata, name, nullptr, 0);
    if (entry == nullptr)
        entry = av_dict_get(m_format->streams[m_stream]->metadata, name, nullptr, 0);
    return entry != nullptr ? entry->value : nullptr;
}

bool CFfmpegAudio::Seek(std::int64_t frame)
{
    if (frame < 0 || frame > m_length)
        return false;
    // Where decoding is already: nothing to do. A play from the start thus decodes as a plain decode from the
    // open does, noise substitution included (see kSeekPreroll).
    if (frame == m_position && !m_failed)
        return true;
    if (!m_input.Seekable())
        return false;
    const AVStream *stream = m_format->streams[m_stream];
    const std::int64_t from = frame + m_origin - kSeekPreroll;
    const std::int64_t stamp =
        std::max(av_rescale_q(from, AVRational{1, static_cast<int>(m_rate)}, stream->time_base), m_firstPacketStamp);
    if (av_seek_frame(m_format, m_stream, stamp, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(m_format, m_stream, m_firstPacketStamp, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    avcodec_flush_buffers(m_codec);
    m_pending.clear();
    m_pendingAt = 0;
    m_pendingStart = m_nextStart = frame;
    m_draining = m_ended = m_failed = m_readError = false;
    m_position = frame;
    return true;
}

long CFfmpegAudio::Read(std::int16_t *dest, std::size_t maxFrames)
{
    std::size_t done = 0;
    while (done < maxFrames && m_position < m_length) {
        const std::int64_t room =
            std::min<std::int64_t>(static_cast<std::int64_t>(maxFrames - done), m_length - m_position);
        const std::size_t pendingFrames = m_pending.size() / m_channels;
        if (m_pendingAt < pendingFrames) {
            const std::int64_t at = m_pendingStart + static_cast<std::int64_t>(m_pendingAt);
            const std::int64_t left = static_cast<std::int64_t>(pendingFrames - m_pendingAt);
            if (at < m_position) { // the delay, or what a seek decodes before its target
                m_pendingAt += static_cast<std::size_t>(std::min(left, m_position - at));
                continue;
            }
            if (at > m_position) { // a damaged packet's place
                const std::int64_t n = std::min(room, at - m_position);
                std::fill_n(dest + done * m_channels, static_cast<std::size_t>(n) * m_channels, std::int16_t{0});
                done += static_cast<std::size_t>(n);
                m_position += n;
                continue;
            }
            const std::int64_t n = std::min(room, left);
            std::copy_n(m_pending.data() + m_pendingAt * m_channels, static_cast<std::size_t>(n) * m_channels,
                        dest + done * m_channels);
            m_pendingAt += static_cast<std::size_t>(n);
            done += static_cast<std::size_t>(n);
            m_position += n;
            continue;
        }
        if (!DecodeMore())
            break;
    }
    if (done == 0 && m_failed)
        return -1;
    return static_cast<long>(done);
}

// The module's entry point (Mp4Module.h).
extern "C" __attribute__((visibility("default"))) int
KestrofonMp4OpenV1(IByteInput *input, const std::atomic<bool> *cancel, IMp4Audio **audio)
{
    static_assert(std::is_same_v<decltype(KestrofonMp4OpenV1), Mp4AudioOpener>);
    *audio = nullptr;
    try {
        std::unique_ptr<CFfmpegAudio> opened;
        const int result = CFfmpegAudio::Open(*input, cancel, opened);
        if (result == kMediaOk)
            *audio = opened.release();
        return result;
    } catch (const std::bad_alloc &) {
        return kMediaErrResources;
    }
}
