/*
 * Decodes Ogg Vorbis through libvorbisfile into interleaved 16-bit samples of one or two channels.
 * Open hands the library callbacks that read from m_source, then fixes the rate, channel count,
 * length and gain tags from the opened stream. Read and Seek rely on those and share m_position,
 * counted in frames, which is checked against m_length wherever that is known. Mono and stereo are
 * decoded straight into the caller's buffer; wider layouts come out as floats and are mixed down
 * to two channels first.
 */
#include "platform/media/VorbisStream.h"

#include "platform/media/MediaCodes.h"
#include "platform/media/PcmConvert.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <string>

namespace
{

constexpr unsigned kMostChannels = 8;

SOggSource &Source(void *data)
{
    return *static_cast<SOggSource *>(data);
}

// Same contract as fread: the result counts whole items, not bytes, hence the division at the end
// and the early return for a zero size.
size_t ReadCallback(void *dest, size_t size, size_t count, void *data)
{
    if (size == 0)
        return 0;
    const int got = OggSourceRead(Source(data), static_cast<unsigned char *>(dest), size * count);
    if (got < 0) {
        errno = EIO; // vorbisfile tells a failure from the end by errno
        return 0;
    }
    return static_cast<size_t>(got) / size;
}

int SeekCallback(void *data, ogg_int64_t offset, int whence)
{
    return OggSourceSeek(Source(data), offset, whence);
}

long TellCallback(void *data)
{
    return static_cast<long>(OggSourceTell(Source(data)));
}

// ov_info gives null for a link that does not exist, and null matches nothing.
bool SameFormat(const vorbis_info *a, const vorbis_info *b)
{
    return a != nullptr && b != nullptr && a->rate == b->rate && a->channels == b->channels;
}

} // namespace

CVorbisStream::CVorbisStream(std::unique_ptr<IByteInput> input)
    : m_input(std::move(input)), m_file(std::make_unique<OggVorbis_File>())
{
    // m_source only borrows the input; m_input owns it and has to live as long as m_file reads
    // through it.
    m_source.input = m_input.get();
}

CVorbisStream::~CVorbisStream()
{
    // A failed ov_open_callbacks has already cleaned up after itself, so ov_clear is due only
    // after a successful one. It leaves the input alone, as no close callback is given.
    if (m_opened)
        ov_clear(m_file.get());
}

bool CVorbisStream::Sniff(const unsigned char *head, std::size_t size)
{
    return OggFirstPacketIs(head, size, "\x01vorbis", 7);
}

int CVorbisStream::Open(std::unique_ptr<IByteInput> input, std::unique_ptr<IDecoder> &decoder,
                        const std::atomic<bool> *cancel)
{
    // Emptied first, so every failing return leaves the caller without a decoder; the input is
    // consumed either way.
    decoder.reset();
    std::unique_ptr<CVorbisStream> s(new CVorbisStream(std::move(input)));
    const ov_callbacks callbacks{&ReadCallback, &SeekCallback, nullptr, &TellCallback};
    const int opened = ov_open_callbacks(&s->m_source, s->m_file.get(), nullptr, 0, callbacks);
    if (opened != 0)
        return s->m_source.readFailed ? kMediaErrRead : kMediaErrNotMpegAudio;
    // Set before the checks below, so that their early returns release the library's state through
    // the destructor.
    s->m_opened = true;
    if (cancel != nullptr && cancel->load())
        return kMediaErrRead;

    OggVorbis_File *vf = s->m_file.get();
    const vorbis_info *info = ov_info(vf, 0);
    if (info == nullptr || info->rate <= 0 || info->channels < 1 || info->channels > static_cast<int>(kMostChannels))
        return kMediaErrNotMpegAudio;
    s->m_rate = static_cast<unsigned>(info->rate);
    s->m_channels = static_cast<unsigned>(info->channels);
    s->m_outChannels = std::min(s->m_channels, 2u);

    if (ov_seekable(vf)) {
        // The links that play: those from the first on that keep its format.
        std::int64_t length = 0;
        // With links of 1000 and 500 frames at 44100 Hz and a third at 48000 Hz, the length is
        // 1500.
        for (long link = 0; link < ov_streams(vf) && SameFormat(ov_info(vf, static_cast<int>(link)), info); ++link) {
            const ogg_int64_t frames = ov_pcm_total(vf, static_cast<int>(link));
            if (frames < 0)
                return kMediaErrNotMpegAudio;
            length += frames;
        }
        s->m_length = length;
    }
    if (const vorbis_comment *vc = ov_comment(vf, 0)) {
        std::vector<std::string> comments;
        for (int i = 0; i < vc->comments; ++i)
            if (vc->user_comments[i] != nullptr && vc->comment_lengths[i] >= 0)
                comments.emplace_back(vc->user_comments[i], static_cast<std::size_t>(vc->comment_lengths[i]));
        s->m_gainTags = ParseCommentReplayGain(comments);
    }
    decoder = std::move(s);
    return kMediaOk;
}

bool CVorbisStream::Seek(std::int64_t frame)
{
    // Without a length, only a seek to the present position succeeds, and it moves nothing.
    if (m_length == kUnknownLength)
        return frame == m_position;
    if (frame < 0 || frame > m_length)
        return false;
    // vorbisfile seeks to samples that exist; the end has none. Reads there give nothing.
    if (frame < m_length && ov_pcm_seek(m_file.get(), frame) != 0)
        return false;
    // Reached only once the library has moved, or for the end itself, where Read stops on
    // m_position before it decodes.
    m_position = frame;
    return true;
}

// Returns frames, possibly fewer than asked for; 0 at the end, -1 on failure. dest needs room for
// maxFrames times m_outChannels samples.
long CVorbisStream::Read(std::int16_t *dest, std::size_t maxFrames)
{
    if (maxFrames == 0)
        return 0;
    OggVorbis_File *vf = m_file.get();
    const vorbis_info *first = ov_info(vf, 0);
    std::size_t frames = 0;
    // A hole in the data (a lost page) is passed over; a few in a row end the stream.
    for (int attempt = 0; attempt < 8 && frames == 0; ++attempt) {
        if (m_length != kUnknownLength && m_position >= m_length)
            return 0;
        int link = 0;
        if (m_channels <= 2) {
            const std::size_t frameBytes = sizeof(std::int16_t) * m_channels;
            // The cap keeps the count within int and is a whole number of frames, mono or stereo.
            const std::size_t bytes = std::min<std::size_t>(maxFrames * frameBytes, 1 << 20);
            const long got = ov_read(vf, reinterpret_cast<char *>(dest), static_cast<int>(bytes),
                                     std::endian::native == std::endian::big ? 1 : 0, 2, 1, &link);
            if (got == OV_HOLE)
                continue;
            if (got < 0)
                return -1;
            if (got == 0)
                return 0;
            if (!SameFormat(ov_info(vf, link), first))
                return 0; // another format chained on: the end of what plays
            frames = static_cast<std::size_t>(got) / frameBytes;
        } else {
            float **pcm = nullptr;
            const long got = ov_read_float(vf, &pcm, static_cast<int>(std::min<std::size_t>(maxFrames, 1 << 16)), &link);
            if (got == OV_HOLE)
                continue;
            if (got < 0)
                return -1;
            if (got == 0)
                return 0;
            if (!SameFormat(ov_info(vf, link), first))
                return 0;
            const ESpeaker *order = VorbisSpeakerOrder(m_channels);
            // Open refuses more than kMostChannels, so m_channels always fits here.
            float frameIn[kMostChannels];
            for (long i = 0; i < got; ++i) {
                for (unsigned c = 0; c < m_channels; ++c)
                    frameIn[c] = pcm[c][i];
                float left = 0, right = 0;
                DownmixFrame(frameIn, order, m_channels, left, right);
                dest[2 * i] = FloatToS16(left);
                dest[2 * i + 1] = FloatToS16(right);
            }
            frames = static_cast<std::size_t>(got);
        }
    }
    // Still zero only when all eight attempts met a hole.
    if (frames == 0)
        return m_source.readFailed ? -1 : 0;
    // The last block may run past the length: at position 900 of 1000, a block of 256 frames
    // counts as 100. Trimmed before the gain, so only counted frames are scaled.
    if (m_length != kUnknownLength)
        frames = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(frames), m_length - m_position));
    ApplyGainStage(m_gain, dest, frames * m_outChannels);
    m_position += static_cast<std::int64_t>(frames);
    return static_cast<long>(frames);
}
