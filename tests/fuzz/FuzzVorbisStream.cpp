// The Ogg Vorbis decoder through our code (see FuzzDecoder.h).
#include "FuzzDecoder.h"

#include "platform/media/VorbisStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return FuzzDecoder(&CVorbisStream::Open, data, size);
}
