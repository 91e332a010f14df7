/*
 * Adapts a byte input to the return conventions of the Ogg file libraries, and recognises a codec
 * by the first packet of the first page.
 */
#include "platform/media/OggInput.h"

#include <climits>
#include <cstring>

int OggSourceRead(SOggSource &source, unsigned char *dest, std::size_t count)
{
    // Clamped because the byte count goes back as an int; a short read is allowed.
    const ssize_t got = source.input->Read(dest, count > INT_MAX ? INT_MAX : count);
    if (got < 0) {
        source.readFailed = true;
        return -1;
    }
    return static_cast<int>(got);
}

int OggSourceSeek(SOggSource &source, std::int64_t offset, int whence)
{
    if (!source.input->Seekable())
        return -1;
    return source.input->Seek(offset, whence) < 0 ? -1 : 0;
}

std::int64_t OggSourceTell(SOggSource &source)
{
    return source.input->Position();
}

bool OggFirstPacketIs(const unsigned char *head, std::size_t size, const char *mark, std::size_t markSize)
{
    // A page header: "OggS", version 0, the beginning-of-stream flag, ..., the segment count at 26, the
    // segment table, then the first packet.
    if (size < 27 || std::memcmp(head, "OggS", 4) != 0 || head[4] != 0 || (head[5] & 0x02) == 0)
        return false;
    // With one segment the packet starts at 27 + 1 = 28, so an eight-byte mark needs 36 bytes of
    // head.
    const std::size_t packet = 27 + std::size_t{head[26]};
    return size >= packet + markSize && std::memcmp(head + packet, mark, markSize) == 0;
}
