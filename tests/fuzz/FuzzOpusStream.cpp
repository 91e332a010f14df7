// The Ogg Opus decoder through our code (see FuzzDecoder.h).
#include "FuzzDecoder.h"

#include "platform/media/OpusStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return FuzzDecoder(&COpusStream::Open, data, size);
}
