#include "platform/media/MpegStream.h"

#include "platform/media/MediaCodes.h"

#include <mpg123.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <mutex>

namespace
{

// How far the first frame is looked for past a leading ID3v2 tag, plus room for that frame itself. Junk
// beyond it is not searched on the caller's thread: a large file of something else fails at once.
constexpr std::int64_t kFirstFrameSearch = 1 << 20;
constexpr std::int64_t kLargestFrame = 8192;
// What the library reads at the end of the file while it opens: an ID3v1 tag, an extended one before it, and
// a Lyrics3 or APE tag's footer.
constexpr std::int64_t kEndTagsRead = 128 + 227 + 32;

// The size of an ID3v2 tag at the start of the input (header, body and footer), 0 when there is none. Reads
// no further than an input that cannot seek can go back from.
std::int64_t LeadingTagSize(IByteInput &input)
{
    unsigned char header[10];
    const bool read = input.Read(header, sizeof header) == static_cast<ssize_t>(sizeof header);
    input.Seek(0, SEEK_SET);
    if (!read || header[0] != 'I' || header[1] != 'D' || header[2] != '3' || ((header[6] | header[7] | header[8] | header[9]) & 0x80))
        return 0;
    const std::int64_t body = static_cast<std::int64_t>(header[6]) << 21 | header[7] << 14 | header[8] << 7 | header[9];
    return 10 + body + ((header[5] & 0x10) ? 10 : 0);
}

// Whether every frame from the input's start has the format of the first: a walk over the frame headers,
// decoding nothing. The handle is left open at some frame; the caller reopens it.
bool OneFormatThroughout(mpg123_handle *mh)
{
    long rate = -1;
    bool mono = false;
    int err = MPG123_OK;
    while ((err = mpg123_framebyframe_next(mh)) == MPG123_OK || err == MPG123_NEW_FORMAT) {
        mpg123_frameinfo2 info{};
        if (mpg123_info2(mh, &info) != MPG123_OK)
            return false;
        if (rate < 0) {
            rate = info.rate;
            mono = info.mode == MPG123_M_MONO;
        } else if (info.rate != rate || (info.mode == MPG123_M_MONO) != mono) {
            return false;
        }
    }
    return err == MPG123_DONE;
}

// libmpg123 writes its complaints to standard error unless told not to, on every handle. A library must
// not write to the terminal.
void Quiet(mpg123_handle *mh)
{
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_param(mh, MPG123_VERBOSE, 0, 0.0);
}

// Older libraries need this once per process; newer ones ignore it.
bool InitLibrary()
{
    static std::once_flag once;
    static int result = MPG123_ERR;
    std::call_once(once, [] { result = mpg123_init(); });
    return result == MPG123_OK;
}

} // namespace

// read(): -1 on an error before any byte, which the library tells apart from the end of the file.
ssize_t CMpegStream::ReadCallback(void *handle, void *dest, std::size_t count)
{
    SReader &reader = *static_cast<SReader *>(handle);
    if (reader.cancel != nullptr && reader.cancel->load(std::memory_order_relaxed)) {
        errno = ECANCELED;
        return -1;
    }
    if (reader.limit >= 0) {
        // The search for the first frame stops at the limit; the tags at the end of the file, which the library
        // reads while it opens, stay readable.
        // The size is fixed with the limit: the library reads a byte at a time while it looks for a frame,
        // and a size asked for at each read made a megabyte of junk take seconds.
        const std::int64_t position = reader.input->Position();
        if (position < reader.endTags) {
            if (position >= reader.limit)
                return 0;
            count = static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(count), reader.limit - position));
        }
    }
    const ssize_t n = reader.input->Read(dest, count);
    if (n > 0)
        reader.furthest = std::max(reader.furthest, reader.input->Position());
    return n;
}

off_t CMpegStream::SeekCallback(void *handle, off_t offset, int whence)
{
    // An input that cannot seek says so (ESPIPE), and the library then reads on instead.
    const std::int64_t position = static_cast<SReader *>(handle)->input->Seek(offset, whence);
    if (position < 0)
        return -1;
    if constexpr (sizeof(off_t) < sizeof(std::int64_t)) {
        if (position > std::numeric_limits<off_t>::max()) {
            errno = EOVERFLOW;
            return -1;
        }
    }
    return static_cast<off_t>(position);
}

CMpegStream::~CMpegStream()
{
    if (m_handle != nullptr) {
        mpg123_close(m_handle);
        mpg123_delete(m_handle);
    }
}

CMpegStream::CMpegStream(std::unique_ptr<IByteInput> input)
{
    m_reader.input = std::move(input);
}

int CMpegStream::Open(std::unique_ptr<IByteInput> input, std::unique_ptr<IDecoder> &decoder,
                      const std::atomic<bool> *cancel)
{
    decoder.reset();
    if (!InitLibrary())
        return kMediaErrResources;
    std::unique_ptr<CMpegStream> s(new CMpegStream(std::move(input)));
    IByteInput &in = *s->m_reader.input;
    s->m_reader.cancel = cancel;
    const auto cancelled = [&] { return cancel != nullptr && cancel->load(); };

    int err = MPG123_OK;
    s->m_handle = mpg123_new(nullptr, &err);
    mpg123_handle *mh = s->m_handle;
    if (mh == nullptr)
        return kMediaErrResources;
    // A growing index: exact seeks in long files. Pieces of other streams glued on behind (another rate or
    // channel count) end the stream: they cannot be played in the first one's format, and the library
    // complains about each on standard error whatever it is told. The flag also guards memory: without it,
    // a stream whose format changes part way, with the allowed formats narrowed after the open, made
    // libmpg123 1.31 write past its output buffer (tests/fixtures/glued-mpeg25-mpeg1.mp3 seeked to the middle).
    mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_NO_FRANKENSTEIN, 0.0);
    Quiet(mh);
    mpg123_param(mh, MPG123_INDEX_SIZE, -1000, 0.0);
    // Frames decoded and thrown away before a seek target. The library's default of 4 leaves up to a tenth of a
    // second of loud garbage after a seek into low-bitrate VBR, whose bit reservoir reaches further back; 20
    // decode the same samples as playing from the start, for about 0.2 ms more per seek.
    mpg123_param(mh, MPG123_PREFRAMES, 20, 0.0);

    // Signed 16-bit at whatever rate and channel count the file has.
    const long *rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    mpg123_format_none(mh);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

    const bool seekable = in.Seekable();
    // The gain is read from the tag and the first frame, then the input goes back to the start: only an input
    // that can seek goes that far back.
    if (seekable)
        s->m_gainTags = ReadReplayGainTags(in);
    s->m_reader.limit = LeadingTagSize(in) + kFirstFrameSearch + kLargestFrame;
    // Without a size there are no tags at the end to leave readable: the limit holds throughout the search.
    const std::int64_t size = in.Size();
    s->m_reader.endTags = size >= 0 ? size - kEndTagsRead : std::numeric_limits<std::int64_t>::max();
    if (mpg123_replace_reader_handle(mh, ReadCallback, SeekCallback, nullptr) != MPG123_OK ||
        mpg123_open_handle(mh, &s->m_reader) != MPG123_OK)
        return cancelled() ? kMediaErrRead : kMediaErrNotMpegAudio;

    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels < 1 || channels > 2 ||
        encoding != MPG123_ENC_SIGNED_16)
        return cancelled() ? kMediaErrRead : kMediaErrNotMpegAudio;
    s->m_reader.limit = -1;
    // The format stays this one throughout without narrowing it here: the flag above ends the stream where
    // another format would begin.

    // Counted frame by frame: a Xing/Info header's count is only an estimate where the file was cut short or
    // joined from others, and without one the length is a guess from the first frames. The scan also fills
    // the seek index, so seeks are exact and quick. An input that cannot seek cannot be scanned and gone back
    // over: its length stays unknown until it ends.
    if (seekable) {
        s->m_reader.furthest = 0;
        if (mpg123_scan(mh) != MPG123_OK || cancelled())
            return cancelled() ? kMediaErrRead : kMediaErrNotMpegAudio;
        off_t length = mpg123_length(mh);
        if (length <= 0)
            return kMediaErrNotMpegAudio;
        // The scan stopped well before the end: another stream follows, glued on. Where it is of the same
        // format (MP3s joined with cat, each with its own Info header), the whole file plays; where the format
        // changes, the stream ends there as the flag above makes it.
        if (size >= 0 && s->m_reader.furthest < size - kEndTagsRead - kLargestFrame) {
            const int joined = s->ReopenJoined(cancel);
            if (joined != kMediaOk)
                return joined;
            if (const off_t whole = mpg123_length(mh); whole > length)
                length = whole;
        }
        s->m_length = length;
    }
    s->m_reader.cancel = nullptr;

    s->m_rate = static_cast<unsigned>(rate);
    s->m_channels = static_cast<unsigned>(channels);
    decoder = std::move(s);
    return kMediaOk;
}

int CMpegStream::ReopenJoined(const std::atomic<bool> *cancel)
{
    mpg123_handle *mh = m_handle;
    const auto reopen = [&](bool wholeFile) {
        mpg123_close(mh);
        // Each part's own encoder delay and padding cannot be trimmed where the library no longer follows the
        // Info headers: the joined file is decoded frame for frame, so that its length, its seeks and what
        // plays agree.
        mpg123_param(mh, wholeFile ? MPG123_REMOVE_FLAGS : MPG123_ADD_FLAGS, MPG123_NO_FRANKENSTEIN | MPG123_GAPLESS,
                     0.0);
        if (m_reader.input->Seek(0, SEEK_SET) != 0 || mpg123_open_handle(mh, &m_reader) != MPG123_OK)
            return false;
        return mpg123_scan(mh) == MPG123_OK;
    };
    const auto cancelled = [&] { return cancel != nullptr && cancel->load(); };
    mpg123_close(mh);
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_NO_FRANKENSTEIN, 0.0);
    bool oneFormat = false;
    if (m_reader.input->Seek(0, SEEK_SET) == 0 && mpg123_open_handle(mh, &m_reader) == MPG123_OK)
        oneFormat = OneFormatThroughout(mh);
    // Another format is never decoded: the flag stays, and guards the decoder's memory as it always has.
    if (!reopen(oneFormat && !cancelled()) || cancelled())
        return cancelled() ? kMediaErrRead : kMediaErrNotMpegAudio;
    return kMediaOk;
}

bool CMpegStream::Seek(std::int64_t frame)
{
    if (m_length == kUnknownLength)
        return frame == m_position;
    if (frame < 0 || frame > m_length)
        return false;
    if (mpg123_seek(m_handle, static_cast<off_t>(frame), SEEK_SET) < 0)
        return false;
    m_position = frame;
    return true;
}

long CMpegStream::Read(std::int16_t *dest, std::size_t maxFrames)
{
    const std::size_t frameBytes = sizeof(std::int16_t) * m_channels;
    // A read that yields nothing but format notices a few times in a row has nothing more to give.
    for (int attempt = 0; attempt < 16; ++attempt) {
        size_t done = 0;
        const int err = mpg123_read(m_handle, reinterpret_cast<unsigned char *>(dest), maxFrames * frameBytes, &done);
        if (done > 0) {
            ApplyGainStage(m_gain, dest, done / sizeof(std::int16_t));
            m_position += static_cast<std::int64_t>(done / frameBytes);
            return static_cast<long>(done / frameBytes);
        }
        if (err == MPG123_DONE)
            return 0;
        // A format notice carries no samples; the format is fixed, so it is the same one.
        if (err == MPG123_OK)
            continue;
        if (err == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(m_handle, &rate, &channels, &encoding);
            if (rate != static_cast<long>(m_rate) || channels != static_cast<int>(m_channels))
                return 0; // another stream glued on: the end of this one
            continue;
        }
        return -1;
    }
    return 0;
}
