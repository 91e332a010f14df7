// AAC in MP4: our side of the FFmpeg module (its I/O over the input, the timing from the edit list, the sample
// table and iTunSMPB, the cuts by time stamp, the mix-down, the gain items) over libavformat and libavcodec.
// The module's entry point is linked in rather than loaded, so that the fuzzer sees its coverage; the decoder
// is opened directly, not through the registry, so that every input reaches it. The sample table's parser is
// also given the bytes as they come, as a 'moov' box's contents.

#include "FuzzInput.h"

#include "platform/media/FfmpegAudio.h"
#include "platform/media/FileInput.h"
#include "platform/media/MediaCodes.h"
#include "platform/media/Mp4Stream.h"
#include "platform/media/Mp4Timing.h"

#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (const std::optional<SMp4Timing> timing = ParseMp4Timing(data, size, 1)) {
        if (const std::optional<std::int64_t> length = timing->ExactLength())
            FUZZ_CHECK(*length > 0);
    }

    const CFuzzFile file(data, size);
    auto input = std::make_unique<CFileInput>();
    FUZZ_CHECK(input->Open(file.Path()) == 0);
    std::unique_ptr<IDecoder> stream;
    const int result = CMp4Stream::OpenWith(&KestrofonMp4OpenV1, std::move(input), stream);
    FUZZ_CHECK(result == kMediaOk || result == kMediaErrNotMpegAudio);
    if (result != kMediaOk)
        return 0;
    FUZZ_CHECK(stream->LengthFrames() > 0);
    FUZZ_CHECK(stream->Channels() == 1 || stream->Channels() == 2);
    FUZZ_CHECK(stream->Rate() > 0);
    stream->SetGain(ChooseGainStage(stream->GainTags(), {EReplayGainMode::Album, 6.0}));

    std::vector<std::int16_t> samples(4096 * stream->Channels());
    std::int64_t read = 0;
    for (int i = 0; i < 4; ++i) {
        const long n = stream->Read(samples.data(), 4096);
        if (n <= 0)
            break;
        FUZZ_CHECK(n <= 4096);
        read += n;
    }
    FUZZ_CHECK(read <= stream->LengthFrames());
    if (stream->Seek(stream->LengthFrames() / 2)) {
        for (int i = 0; i < 2; ++i)
            if (stream->Read(samples.data(), 4096) <= 0)
                break;
    }
    FUZZ_CHECK(!stream->Seek(stream->LengthFrames() + 1));
    return 0;
}
