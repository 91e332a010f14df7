// The WAV and AIFF decoder through our code (see FuzzDecoder.h).
#include "FuzzDecoder.h"

#include "platform/media/WaveStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return FuzzDecoder(&CWaveStream::Open, data, size);
}
