/*
 * Decodes WAV and AIFF input through libsndfile and gives out 16-bit frames of at most two
 * channels. Open hands the library a set of callbacks that read through an SSource, checks the
 * format it reports and passes out the decoder only when every step has succeeded. Read takes
 * floats from the library into m_buffer, converts or downmixes them into dest and applies the gain
 * stage last. The read callback and the stream share m_readFailed, because the callback itself has
 * no way to tell the library why data stopped.
 */
#include "platform/media/WaveStream.h"

#include "platform/media/MediaCodes.h"
#include "platform/media/PcmConvert.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

struct CWaveStream::SSource {
    IByteInput *input;
    bool *readFailed;
};

namespace
{

using SSource = CWaveStream::SSource;

constexpr unsigned kMostChannels = 8;
// Frames decoded per call into the library.
constexpr std::size_t kChunkFrames = 4096;

sf_count_t LengthCallback(void *data)
{
    return static_cast<SSource *>(data)->input->Size();
}

sf_count_t SeekCallback(sf_count_t offset, int whence, void *data)
{
    return static_cast<SSource *>(data)->input->Seek(offset, whence);
}

sf_count_t ReadCallback(void *dest, sf_count_t count, void *data)
{
    auto *source = static_cast<SSource *>(data);
    if (count <= 0)
        return 0;
    const ssize_t got = source->input->Read(dest, static_cast<std::size_t>(count));
    // The library sees a failed read as the end of the data; the flag is what lets Open and Read
    // tell a broken input from a finished one.
    if (got < 0) {
        *source->readFailed = true;
        return 0;
    }
    return got;
}

sf_count_t WriteCallback(const void *, sf_count_t, void *)
{
    return 0;
}

sf_count_t TellCallback(void *data)
{
    return static_cast<SSource *>(data)->input->Position();
}

} // namespace

CWaveStream::CWaveStream(std::unique_ptr<IByteInput> input) : m_input(std::move(input)) {}

CWaveStream::~CWaveStream()
{
    if (m_file != nullptr)
        sf_close(m_file);
}

bool CWaveStream::Sniff(const unsigned char *head, std::size_t size)
{
    // Four bytes of tag, four of size and four of form type: the comparisons at offset 8 need all
    // twelve.
    if (size < 12)
        return false;
    const bool riff = std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RF64", 4) == 0;
    if (riff && std::memcmp(head + 8, "WAVE", 4) == 0)
        return true;
    return std::memcmp(head, "FORM", 4) == 0 && (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0);
}

int CWaveStream::Open(std::unique_ptr<IByteInput> input, std::unique_ptr<IDecoder> &decoder,
                      const std::atomic<bool> *cancel)
{
    decoder.reset();
    if (!input->Seekable())
        return kMediaErrNotMpegAudio; // libsndfile finds its chunks by seeking
    std::unique_ptr<CWaveStream> s(new CWaveStream(std::move(input)));
    static SF_VIRTUAL_IO io{&LengthCallback, &SeekCallback, &ReadCallback, &WriteCallback, &TellCallback};
    // The library keeps the pointer for the file's life.
    auto source = std::make_unique<SSource>(SSource{s->m_input.get(), &s->m_readFailed});
    SF_INFO info{};
    s->m_file = sf_open_virtual(&io, SFM_READ, &info, source.get());
    if (s->m_file == nullptr)
        return s->m_readFailed ? kMediaErrRead : kMediaErrNotMpegAudio;
    // Handed over before the returns below, since each of them destroys s and closes the file.
    // Moving the pointer leaves the SSource at the address the library was given.
    s->m_source = std::move(source);
    if (cancel != nullptr && cancel->load())
        return kMediaErrRead;
    const int major = info.format & SF_FORMAT_TYPEMASK;
    // A frame count of zero is accepted: such a file opens, and its first Read returns 0.
    if ((major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_RF64 && major != SF_FORMAT_AIFF) ||
        info.samplerate <= 0 || info.channels < 1 || info.channels > static_cast<int>(kMostChannels) || info.frames < 0)
        return kMediaErrNotMpegAudio;
    s->m_codecName = major == SF_FORMAT_AIFF ? "AIFF" : "WAV";
    s->m_rate = static_cast<unsigned>(info.samplerate);
    s->m_channels = static_cast<unsigned>(info.channels);
    s->m_outChannels = std::min(s->m_channels, 2u);
    s->m_length = info.frames;
    // Floats beyond full scale are clipped rather than wrapped round.
    sf_command(s->m_file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    try {
        // Sized for the file's own channels, before any downmix: six channels need 4096 x 6 =
        // 24576 floats.
        s->m_buffer.resize(kChunkFrames * s->m_channels);
    } catch (const std::bad_alloc &) {
        return kMediaErrResources;
    }
    decoder = std::move(s);
    return kMediaOk;
}

bool CWaveStream::Seek(std::int64_t frame)
{
    // The length itself is a valid target, after which Read returns 0. A refused or failed seek
    // leaves m_position as it was.
    if (frame < 0 || frame > m_length)
        return false;
    if (sf_seek(m_file, frame, SEEK_SET) != frame)
        return false;
    m_position = frame;
    return true;
}

long CWaveStream::Read(std::int16_t *dest, std::size_t maxFrames)
{
    if (m_position >= m_length || maxFrames == 0)
        return 0;
    // The smallest of the request, the buffer and what is left: asked for 10000 frames with 1000
    // left, it decodes 1000. With more left it stops at 4096, so a short count does not mean the
    // end.
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::int64_t>({static_cast<std::int64_t>(maxFrames),
                                                         static_cast<std::int64_t>(kChunkFrames), m_length - m_position}));
    const sf_count_t got = sf_readf_float(m_file, m_buffer.data(), static_cast<sf_count_t>(want));
    if (got <= 0)
        return m_readFailed || sf_error(m_file) != SF_ERR_NO_ERROR ? -1 : 0;
    const float *in = m_buffer.data();
    const std::size_t frames = static_cast<std::size_t>(got);
    if (m_channels <= 2) {
        // Mono and stereo have the same layout on both sides, so samples are converted one for
        // one.
        for (std::size_t i = 0; i < frames * m_channels; ++i)
            dest[i] = FloatToS16(in[i]);
    } else {
        const ESpeaker *order = WaveSpeakerOrder(m_channels);
        for (std::size_t i = 0; i < frames; ++i) {
            float left = 0, right = 0;
            DownmixFrame(in + i * m_channels, order, m_channels, left, right);
            dest[2 * i] = FloatToS16(left);
            dest[2 * i + 1] = FloatToS16(right);
        }
    }
    // Counted in output channels, as the downmix has already run: 100 frames of a six-channel file
    // are 200 samples here.
    ApplyGainStage(m_gain, dest, frames * m_outChannels);
    m_position += static_cast<std::int64_t>(frames);
    return static_cast<long>(frames);
}
