/*
 * Plays Ogg Opus through opusfile, whose callbacks reach the byte input by way of the SOggSource
 * held in the stream object. Open fixes the output channel count, the length and the gain tags
 * from the first link onwards, and hands the stream over only once all of that has succeeded. Seek
 * and Read then share m_position, which has to agree with the library's own position because the
 * end of the stream is judged by it.
 */
#include "platform/media/OpusStream.h"

#include "platform/media/MediaCodes.h"

#include <opusfile.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

SOggSource &Source(void *data)
{
    return *static_cast<SOggSource *>(data);
}

int ReadCallback(void *data, unsigned char *dest, int count)
{
    return count <= 0 ? 0 : OggSourceRead(Source(data), dest, static_cast<std::size_t>(count));
}

int SeekCallback(void *data, opus_int64 offset, int whence)
{
    return OggSourceSeek(Source(data), offset, whence);
}

opus_int64 TellCallback(void *data)
{
    return OggSourceTell(Source(data));
}

} // namespace

COpusStream::COpusStream(std::unique_ptr<IByteInput> input) : m_input(std::move(input))
{
    m_source.input = m_input.get();
}

COpusStream::~COpusStream()
{
    // With no close callback the library leaves the input alone; m_input is destroyed after this
    // body, so it outlives the library's handle.
    if (m_file != nullptr)
        op_free(m_file);
}

bool COpusStream::Sniff(const unsigned char *head, std::size_t size)
{
    return OggFirstPacketIs(head, size, "OpusHead", 8);
}

int COpusStream::Open(std::unique_ptr<IByteInput> input, std::unique_ptr<IDecoder> &decoder,
                      const std::atomic<bool> *cancel)
{
    decoder.reset();
    std::unique_ptr<COpusStream> s(new COpusStream(std::move(input)));
    // Without a seek callback the library reads the input as a stream.
    const OpusFileCallbacks callbacks{&ReadCallback, s->m_input->Seekable() ? &SeekCallback : nullptr, &TellCallback,
                                      nullptr};
    int error = 0;
    // The library keeps the address of m_source for its later reads. It stays good when s is moved
    // into decoder, since only the pointer moves and not the object.
    s->m_file = op_open_callbacks(&s->m_source, &callbacks, nullptr, 0, &error);
    if (s->m_file == nullptr)
        return error == OP_EFAULT ? kMediaErrResources : s->m_source.readFailed ? kMediaErrRead : kMediaErrNotMpegAudio;
    if (cancel != nullptr && cancel->load())
        return kMediaErrRead;
    // The same samples at every play of a file, from the start or after a seek, and at every join: rounded,
    // not dithered, to 16 bits.
    op_set_dither_enabled(s->m_file, 0);

    const int channels = op_channel_count(s->m_file, 0);
    if (channels < 1)
        return kMediaErrNotMpegAudio;
    s->m_downmix = channels > 2;
    s->m_outChannels = s->m_downmix ? 2 : static_cast<unsigned>(channels);
    if (op_seekable(s->m_file)) {
        std::int64_t length = 0;
        // Links count up to the first with another channel count: stereo links of 48000 and 96000
        // frames before a mono one give 144000. When mixing down, each link comes out as stereo,
        // so none ends the sum.
        for (int link = 0; link < op_link_count(s->m_file); ++link) {
            if (!s->m_downmix && op_channel_count(s->m_file, link) != channels)
                break;
            const ogg_int64_t frames = op_pcm_total(s->m_file, link);
            if (frames < 0)
                return kMediaErrNotMpegAudio;
            length += frames;
        }
        s->m_length = length;
    }
    if (const OpusTags *tags = op_tags(s->m_file, 0)) {
        std::vector<std::string> comments;
        for (int i = 0; i < tags->comments; ++i)
            if (tags->user_comments[i] != nullptr && tags->comment_lengths[i] >= 0)
                comments.emplace_back(tags->user_comments[i], static_cast<std::size_t>(tags->comment_lengths[i]));
        s->m_gainTags = ParseCommentReplayGain(comments, true);
    }
    decoder = std::move(s);
    return kMediaOk;
}

bool COpusStream::Seek(std::int64_t frame)
{
    if (m_length == kUnknownLength)
        return frame == m_position;
    if (frame < 0 || frame > m_length)
        return false;
    // The exact end is not passed to the library: Read returns 0 at m_length before it touches the
    // decoder, so setting the position is enough.
    if (frame < m_length && op_pcm_seek(m_file, frame) != 0)
        return false;
    m_position = frame;
    return true;
}

long COpusStream::Read(std::int16_t *dest, std::size_t maxFrames)
{
    if (maxFrames == 0)
        return 0;
    const int channels = static_cast<int>(m_outChannels);
    // A hole in the data (a lost page) is passed over; a few in a row end the stream.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (m_length != kUnknownLength && m_position >= m_length)
            return 0;
        // Room counts single values across channels, while the result counts frames: 1000 stereo
        // frames ask for 2000 values and return at most 1000. The cap keeps the product within an
        // int.
        const int room = static_cast<int>(std::min<std::size_t>(maxFrames, 1 << 16)) * channels;
        int link = 0;
        const int got = m_downmix ? op_read_stereo(m_file, dest, room) : op_read(m_file, dest, room, &link);
        if (got == OP_HOLE)
            continue;
        if (got < 0)
            return -1;
        // The library may report a plain end after a failed read; the flag set by the read
        // callback tells the two apart.
        if (got == 0)
            return m_source.readFailed ? -1 : 0;
        if (!m_downmix && op_channel_count(m_file, link) != channels)
            return 0; // a link of another channel count chained on: the end of what plays
        std::size_t frames = static_cast<std::size_t>(got);
        // With 100 frames left and 960 decoded, 100 are returned and the next call ends at the
        // length check above.
        if (m_length != kUnknownLength)
            frames = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(frames), m_length - m_position));
        ApplyGainStage(m_gain, dest, frames * m_outChannels);
        m_position += static_cast<std::int64_t>(frames);
        return static_cast<long>(frames);
    }
    return 0;
}
