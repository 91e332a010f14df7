#pragma once
// One decoder through our code: its open, a short decode, a seek into the middle and a little more decoding,
// and a seek past the end. The decoder is opened directly, not through the registry, so that every input
// reaches it whatever its first bytes look like.

#include "FuzzInput.h"

#include "platform/media/FileInput.h"
#include "platform/media/IDecoder.h"
#include "platform/media/MediaCodes.h"

#include <atomic>
#include <memory>
#include <vector>

using FuzzOpen = int (*)(std::unique_ptr<IByteInput>, std::unique_ptr<IDecoder> &, const std::atomic<bool> *);

inline int FuzzDecoder(FuzzOpen open, const std::uint8_t *data, std::size_t size)
{
    const CFuzzFile file(data, size);
    auto input = std::make_unique<CFileInput>();
    FUZZ_CHECK(input->Open(file.Path()) == 0);
    std::unique_ptr<IDecoder> stream;
    const int result = open(std::move(input), stream, nullptr);
    FUZZ_CHECK(result == kMediaOk || result == kMediaErrNotMpegAudio || result == kMediaErrResources);
    if (result != kMediaOk)
        return 0;
    FUZZ_CHECK(stream->Channels() == 1 || stream->Channels() == 2);
    FUZZ_CHECK(stream->Rate() > 0);
    FUZZ_CHECK(stream->LengthFrames() >= 0 || stream->LengthFrames() == IDecoder::kUnknownLength);

    std::vector<std::int16_t> samples(4096 * stream->Channels());
    for (int i = 0; i < 4; ++i) {
        const long n = stream->Read(samples.data(), 4096);
        if (n <= 0)
            break;
        FUZZ_CHECK(n <= 4096);
    }
    if (stream->LengthFrames() > 0 && stream->Seek(stream->LengthFrames() / 2)) {
        for (int i = 0; i < 2; ++i)
            if (stream->Read(samples.data(), 4096) <= 0)
                break;
    }
    if (stream->LengthFrames() >= 0)
        FUZZ_CHECK(!stream->Seek(stream->LengthFrames() + 1));
    return 0;
}
