/*
 * Decodes a native FLAC stream into 16-bit mono or stereo frames, with libFLAC pulling bytes from
 * the input through callbacks. Open reads the metadata, which fixes the format and length, and
 * then decodes one frame as proof that the stream plays. Data moves by side effect: a libFLAC call
 * made in Open, Seek or Read runs the write callback, which fills m_pending, and Read then hands
 * that buffer on piece by piece. The callbacks report failures through m_readFailed and
 * m_formatChanged, since libFLAC's own result does not tell these cases apart.
 */
#include "platform/media/FlacStream.h"

#include "platform/media/MediaCodes.h"
#include "platform/media/PcmConvert.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace
{

// The widest stream handed on: FLAC allows up to 8 channels of up to 32 bits.
constexpr unsigned kMostChannels = 8;

} // namespace

// libFLAC's callbacks, on the decoder's thread, inside its process calls.
struct CFlacStream::SCallbacks {
    static CFlacStream &Self(void *data) { return *static_cast<CFlacStream *>(data); }

    static FLAC__StreamDecoderReadStatus Read(const FLAC__StreamDecoder *, FLAC__byte buffer[], size_t *bytes, void *data)
    {
        CFlacStream &s = Self(data);
        // A read of nothing would return 0, which is taken below for the end of the stream.
        if (*bytes == 0)
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        const ssize_t got = s.m_input->Read(buffer, *bytes);
        if (got < 0) {
            // Lets Open answer kMediaErrRead for an input that failed, rather than report that the
            // data is not FLAC.
            s.m_readFailed = true;
            *bytes = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }
        *bytes = static_cast<size_t>(got);
        return got == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }
    static FLAC__StreamDecoderSeekStatus Seek(const FLAC__StreamDecoder *, FLAC__uint64 offset, void *data)
    {
        CFlacStream &s = Self(data);
        if (!s.m_input->Seekable())
            return FLAC__STREAM_DECODER_SEEK_STATUS_UNSUPPORTED;
        // Only landing exactly on the offset counts, so the -1 of a failed seek becomes an error
        // too.
        return s.m_input->Seek(static_cast<std::int64_t>(offset), SEEK_SET) == static_cast<std::int64_t>(offset)
                   ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                   : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }
    static FLAC__StreamDecoderTellStatus Tell(const FLAC__StreamDecoder *, FLAC__uint64 *offset, void *data)
    {
        CFlacStream &s = Self(data);
        if (!s.m_input->Seekable())
            return FLAC__STREAM_DECODER_TELL_STATUS_UNSUPPORTED;
        *offset = static_cast<FLAC__uint64>(s.m_input->Position());
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }
    static FLAC__StreamDecoderLengthStatus Length(const FLAC__StreamDecoder *, FLAC__uint64 *length, void *data)
    {
        const std::int64_t size = Self(data).m_input->Size();
        if (size < 0)
            return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;
        *length = static_cast<FLAC__uint64>(size);
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }
    static FLAC__bool Eof(const FLAC__StreamDecoder *, void *data)
    {
        // With an unknown size (-1) this says no, and the end shows itself when Read gets 0 bytes.
        IByteInput &input = *Self(data).m_input;
        const std::int64_t size = input.Size();
        return size >= 0 && input.Position() >= size;
    }
    // Runs inside process_single and also inside seek_absolute. It replaces the whole of
    // m_pending, so callers use up or clear the old samples first.
    static FLAC__StreamDecoderWriteStatus Write(const FLAC__StreamDecoder *, const FLAC__Frame *frame,
                                                const FLAC__int32 *const buffer[], void *data)
    {
        CFlacStream &s = Self(data);
        const FLAC__FrameHeader &h = frame->header;
        // The output was set up for the format in STREAMINFO, so a differing frame stops the
        // decoder. The flag makes Read report this abort as an end (0), not as an error.
        if (h.sample_rate != s.m_rate || h.channels != s.m_channels || h.bits_per_sample != s.m_bits) {
            s.m_formatChanged = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        const unsigned blocksize = h.blocksize;
        try {
            // Sized in samples, not frames: a block of 4096 in stereo takes 8192. The exception is
            // caught here because it must not pass through libFLAC's C code.
            s.m_pending.resize(static_cast<std::size_t>(blocksize) * s.m_outChannels);
        } catch (const std::bad_alloc &) {
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        s.m_pendingAt = 0;
        std::int16_t *out = s.m_pending.data();
        // libFLAC gives one array per channel; the loops interleave them, so stereo comes out as
        // left 0, right 0, left 1, right 1.
        if (s.m_channels <= 2) {
            for (unsigned i = 0; i < blocksize; ++i)
                for (unsigned c = 0; c < s.m_channels; ++c)
                    *out++ = IntToS16(buffer[c][i], s.m_bits);
        } else {
            const ESpeaker *order = WaveSpeakerOrder(s.m_channels);
            // Scales samples to the range -1 to 1: at 24 bits full is 8388608, so 4194304 becomes
            // 0.5. Open's limit of 32 bits keeps the shift at 31 or less.
            const float full = static_cast<float>(1u << (s.m_bits - 1));
            float frameIn[kMostChannels];
            for (unsigned i = 0; i < blocksize; ++i) {
                for (unsigned c = 0; c < s.m_channels; ++c)
                    frameIn[c] = static_cast<float>(buffer[c][i]) / full;
                float left = 0, right = 0;
                DownmixFrame(frameIn, order, s.m_channels, left, right);
                *out++ = FloatToS16(left);
                *out++ = FloatToS16(right);
            }
        }
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    static void Metadata(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *metadata, void *data)
    {
        CFlacStream &s = Self(data);
        if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO) {
            const FLAC__StreamMetadata_StreamInfo &info = metadata->data.stream_info;
            s.m_rate = info.sample_rate;
            s.m_channels = info.channels;
            s.m_bits = info.bits_per_sample;
            // A count of 0 in STREAMINFO means that the encoder did not state it.
            s.m_length = info.total_samples > 0 ? static_cast<std::int64_t>(info.total_samples) : kUnknownLength;
        } else if (metadata->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
            const FLAC__StreamMetadata_VorbisComment &vc = metadata->data.vorbis_comment;
            std::vector<std::string> comments;
            // The entries are counted by length, so each string is built from pointer and length,
            // not up to a NUL.
            for (FLAC__uint32 i = 0; i < vc.num_comments; ++i)
                comments.emplace_back(reinterpret_cast<const char *>(vc.comments[i].entry), vc.comments[i].length);
            s.m_gainTags = ParseCommentReplayGain(comments);
        }
    }
    static void Error(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *)
    {
        // A damaged frame: libFLAC looks for the next one by itself, and what is lost plays as silence.
    }
};

CFlacStream::CFlacStream(std::unique_ptr<IByteInput> input) : m_input(std::move(input)) {}

CFlacStream::~CFlacStream()
{
    // Runs before the members are destroyed, so m_input still exists should libFLAC call back
    // while it finishes.
    if (m_decoder != nullptr)
        FLAC__stream_decoder_delete(m_decoder);
}

bool CFlacStream::Sniff(const unsigned char *head, std::size_t size)
{
    return size >= 4 && std::memcmp(head, "fLaC", 4) == 0;
}

int CFlacStream::Open(std::unique_ptr<IByteInput> input, std::unique_ptr<IDecoder> &decoder,
                      const std::atomic<bool> *cancel)
{
    decoder.reset();
    // From here s owns the input and the decoder, so an early return frees both and leaves the
    // caller's pointer null.
    std::unique_ptr<CFlacStream> s(new CFlacStream(std::move(input)));
    s->m_decoder = FLAC__stream_decoder_new();
    if (s->m_decoder == nullptr)
        return kMediaErrResources;
    FLAC__stream_decoder_set_md5_checking(s->m_decoder, false);
    // libFLAC passes on only STREAMINFO unless asked for more, and it must be asked before the
    // init call.
    FLAC__stream_decoder_set_metadata_respond(s->m_decoder, FLAC__METADATA_TYPE_VORBIS_COMMENT);
    // The callbacks keep the raw address of s. Handing the unique_ptr over at the end moves only
    // the pointer, so that address stays valid.
    const FLAC__StreamDecoderInitStatus init = FLAC__stream_decoder_init_stream(
        s->m_decoder, &SCallbacks::Read, &SCallbacks::Seek, &SCallbacks::Tell, &SCallbacks::Length, &SCallbacks::Eof,
        &SCallbacks::Write, &SCallbacks::Metadata, &SCallbacks::Error, s.get());
    if (init == FLAC__STREAM_DECODER_INIT_STATUS_MEMORY_ALLOCATION_ERROR)
        return kMediaErrResources;
    if (init != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return kMediaErrNotMpegAudio;
    const bool read = FLAC__stream_decoder_process_until_end_of_metadata(s->m_decoder);
    if (cancel != nullptr && cancel->load())
        return kMediaErrRead;
    // Zeros mean that no usable STREAMINFO came. The upper limit on channels also protects the
    // fixed frameIn array in Write.
    if (!read || s->m_rate == 0 || s->m_channels == 0 || s->m_channels > kMostChannels || s->m_bits < 4 ||
        s->m_bits > 32)
        return s->m_readFailed ? kMediaErrRead : kMediaErrNotMpegAudio;
    s->m_outChannels = std::min(s->m_channels, 2u);
    // A header is not yet music: the first frame must decode too. It waits as the first samples to play.
    if (!FLAC__stream_decoder_process_single(s->m_decoder) || s->m_pending.empty())
        return s->m_readFailed || (cancel != nullptr && cancel->load()) ? kMediaErrRead : kMediaErrNotMpegAudio;
    decoder = std::move(s);
    return kMediaOk;
}

bool CFlacStream::Seek(std::int64_t frame)
{
    // Without a known length or a seekable input, the one frame that can be granted is the current
    // one, which needs no move.
    if (m_length == kUnknownLength || !m_input->Seekable())
        return frame == m_position;
    if (frame < 0 || frame > m_length)
        return false;
    // Must come before the seek: on success libFLAC has already called Write with the block cut to
    // begin at the target sample, and clearing afterwards would lose those samples.
    m_pending.clear();
    m_pendingAt = 0;
    m_formatChanged = false;
    // The decoder itself stays where it was; Read returns 0 from the position alone, and a later
    // seek is absolute.
    if (frame == m_length) {
        // libFLAC seeks to samples that exist; the end has none to decode.
        m_position = frame;
        return true;
    }
    if (!FLAC__stream_decoder_seek_absolute(m_decoder, static_cast<FLAC__uint64>(frame))) {
        // A failed seek leaves the decoder in need of a flush before it decodes again.
        FLAC__stream_decoder_flush(m_decoder);
        m_pending.clear();
        return false;
    }
    m_position = frame;
    return true;
}

long CFlacStream::Read(std::int16_t *dest, std::size_t maxFrames)
{
    if (m_length != kUnknownLength && m_position >= m_length)
        return 0;
    // One process call may yield no samples, for instance when it handles a metadata block, so
    // this repeats until Write has stored some or an end or error is met.
    while (m_pendingAt >= m_pending.size()) {
        if (m_formatChanged)
            return 0;
        m_pending.clear();
        m_pendingAt = 0;
        const FLAC__StreamDecoderState before = FLAC__stream_decoder_get_state(m_decoder);
        if (before == FLAC__STREAM_DECODER_END_OF_STREAM)
            return 0;
        if (!FLAC__stream_decoder_process_single(m_decoder)) {
            if (m_formatChanged)
                return 0;
            return -1;
        }
        const FLAC__StreamDecoderState after = FLAC__stream_decoder_get_state(m_decoder);
        // A last block that arrived together with the end of the stream is still played; only an
        // empty result ends here.
        if (m_pending.empty() && after == FLAC__STREAM_DECODER_END_OF_STREAM)
            return 0;
        if (m_readFailed)
            return -1;
    }
    // With 8192 stereo samples pending and 7000 given, 596 frames are left, so a request for 1000
    // gets 596 and the next call decodes on.
    std::size_t frames = std::min(maxFrames, (m_pending.size() - m_pendingAt) / m_outChannels);
    // STREAMINFO's count is the length: samples past it (a stream cut and joined badly) do not play.
    if (m_length != kUnknownLength)
        frames = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(frames), m_length - m_position));
    const std::size_t samples = frames * m_outChannels;
    std::copy_n(m_pending.data() + m_pendingAt, samples, dest);
    m_pendingAt += samples;
    // Applied to the copy, so m_pending stays without gain and a new SetGain takes effect at the
    // next Read, even in the middle of a block.
    ApplyGainStage(m_gain, dest, samples);
    m_position += static_cast<std::int64_t>(frames);
    return static_cast<long>(frames);
}
