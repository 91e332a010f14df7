#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// Where a decoder's bytes come from: a file today (CFileInput), a network stream later. Decoders read through
// this alone, so they never learn which.
//
// Conventions are those of read() and lseek(): failures return -1 with errno set and leave the position as it
// was. Owned by the decoder it is handed to and used by one thread at a time, the decoder's. Read, Seek and Size
// may block on I/O; nothing throws.
//
// An input that cannot seek (Seekable() false) fails seeks with ESPIPE, but for one: back to the start while no
// more than kRewindable bytes have been read, since the registry looks at the first bytes to choose a decoder
// before the decoder reads them again. Such an input keeps those bytes.
class IByteInput
{
  public:
    static constexpr std::size_t kRewindable = 4096;

    virtual ~IByteInput() = default;

    // Copies up to count bytes from the position and moves past them: fewer only at the end of the data or when
    // an error stopped the read (the next read then fails), 0 at the end, -1 on an error before any byte.
    virtual ssize_t Read(void *dest, std::size_t count) = 0;
    // whence is SEEK_SET, SEEK_CUR or SEEK_END. Returns the new position; a position past the end is allowed
    // and reads there return 0.
    virtual std::int64_t Seek(std::int64_t offset, int whence) = 0;
    virtual std::int64_t Position() const = 0;
    // The number of bytes there are now, or -1 when it is not known (a stream still arriving).
    virtual std::int64_t Size() const = 0;
    virtual bool Seekable() const = 0;
};
