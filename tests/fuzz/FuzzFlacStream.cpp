// The FLAC decoder through our code (see FuzzDecoder.h).
#include "FuzzDecoder.h"

#include "platform/media/FlacStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return FuzzDecoder(&CFlacStream::Open, data, size);
}
