// libmpg123 through our buffered reader: the media device's open with its length scan, a short decode, a
// seek into the middle and a little more decoding.

#include "FuzzInput.h"

#include "platform/media/MediaCodes.h"
#include "platform/media/MpegStream.h"

#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const CFuzzFile file(data, size);
    std::unique_ptr<CMpegStream> stream;
    const int result = CMpegStream::Open(file.Path(), stream);
    FUZZ_CHECK(result == kMediaOk || result == kMediaErrNotMpegAudio);
    if (result != kMediaOk)
        return 0;
    FUZZ_CHECK(stream->LengthFrames() > 0);
    FUZZ_CHECK(stream->Channels() == 1 || stream->Channels() == 2);
    FUZZ_CHECK(stream->Rate() >= 8000 && stream->Rate() <= 48000);

    std::vector<std::int16_t> samples(4096 * stream->Channels());
    for (int i = 0; i < 4; ++i) {
        const long n = stream->Read(samples.data(), 4096);
        if (n <= 0)
            break;
        FUZZ_CHECK(n <= 4096);
    }
    if (stream->Seek(stream->LengthFrames() / 2)) {
        for (int i = 0; i < 2; ++i)
            if (stream->Read(samples.data(), 4096) <= 0)
                break;
    }
    FUZZ_CHECK(!stream->Seek(stream->LengthFrames() + 1));
    return 0;
}
