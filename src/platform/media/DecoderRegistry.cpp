#include "platform/media/DecoderRegistry.h"

#include "platform/media/FileInput.h"
#include "platform/media/FlacStream.h"
#include "platform/media/MediaCodes.h"
#include "platform/media/Mp4Stream.h"
#include "platform/media/MpegStream.h"
#include "platform/media/OpusStream.h"
#include "platform/media/VorbisStream.h"
#include "platform/media/WaveStream.h"

#include <cerrno>
#include <cstdio>

namespace
{

struct SDecoderType {
    const char *name; // as the decoder's CodecName()
    // Whether the first bytes (after a leading ID3v2 tag) are this format's; null: a decoder that takes whatever
    // no decoder before it in the table recognised.
    bool (*sniff)(const unsigned char *head, std::size_t size);
    int (*open)(std::unique_ptr<IByteInput> input, std::unique_ptr<IDecoder> &decoder,
                const std::atomic<bool> *cancel);
};

// Tried in this order: the formats with a mark of their own first, MPEG last.
constexpr SDecoderType kDecoders[] = {
    {"FLAC", &CFlacStream::Sniff, &CFlacStream::Open},
    {"Vorbis", &CVorbisStream::Sniff, &CVorbisStream::Open},
    {"Opus", &COpusStream::Sniff, &COpusStream::Open},
    {"WAV", &CWaveStream::Sniff, &CWaveStream::Open},
    {kMp4Decoder, &CMp4Stream::Sniff, &CMp4Stream::Open},
    {kMpegDecoder, nullptr, &CMpegStream::Open},
};

// What a sniff is shown: enough for any container's mark and the header fields around it.
constexpr std::size_t kSniffBytes = 64;
static_assert(kSniffBytes <= IByteInput::kRewindable, "an input that cannot seek must go back over the sniff");

// Reads the first bytes of the input's content into head, passing over a leading ID3v2 tag where the input
// can seek that far, and goes back to the start. Returns the number read (0 when it holds nothing or cannot
// be read), or -1 when the input cannot go back to its start.
ssize_t ReadHead(IByteInput &input, unsigned char (&head)[kSniffBytes])
{
    ssize_t got = input.Read(head, sizeof head);
    if (got >= 10 && input.Seekable() && head[0] == 'I' && head[1] == 'D' && head[2] == '3' &&
        ((head[6] | head[7] | head[8] | head[9]) & 0x80) == 0) {
        const std::int64_t tag = 10 + (static_cast<std::int64_t>(head[6]) << 21 | head[7] << 14 | head[8] << 7 | head[9]) +
                                 ((head[5] & 0x10) ? 10 : 0);
        if (input.Seek(tag, SEEK_SET) == tag)
            got = input.Read(head, sizeof head);
    }
    if (input.Seek(0, SEEK_SET) != 0)
        return -1;
    return got < 0 ? 0 : got;
}

const SDecoderType *Choose(const unsigned char *head, std::size_t size)
{
    for (const SDecoderType &type : kDecoders)
        if (type.sniff == nullptr || type.sniff(head, size))
            return &type;
    return nullptr;
}

} // namespace

int OpenDecoder(std::unique_ptr<IByteInput> input, std::unique_ptr<IDecoder> &decoder, const std::atomic<bool> *cancel)
{
    decoder.reset();
    unsigned char head[kSniffBytes];
    const ssize_t got = ReadHead(*input, head);
    if (got < 0)
        return kMediaErrRead;
    if (cancel != nullptr && cancel->load())
        return kMediaErrRead;
    const SDecoderType *type = Choose(head, static_cast<std::size_t>(got));
    if (type == nullptr)
        return kMediaErrNotMpegAudio;
    return type->open(std::move(input), decoder, cancel);
}

int OpenDecoder(const std::string &path, std::unique_ptr<IDecoder> &decoder, const std::atomic<bool> *cancel)
{
    decoder.reset();
    auto input = std::make_unique<CFileInput>();
    const int openError = input->Open(path);
    if (openError == -ENOMEM || openError == -EMFILE || openError == -ENFILE)
        return kMediaErrResources;
    if (openError != 0)
        return kMediaErrFileNotFound;
    return OpenDecoder(std::move(input), decoder, cancel);
}

std::string IdentifyDecoder(const std::string &path)
{
    CFileInput input;
    if (input.Open(path) != 0)
        return {};
    unsigned char head[kSniffBytes];
    const ssize_t got = ReadHead(input, head);
    if (got <= 0)
        return {};
    const SDecoderType *type = Choose(head, static_cast<std::size_t>(got));
    return type != nullptr ? type->name : std::string();
}
