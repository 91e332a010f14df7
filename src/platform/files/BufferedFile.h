#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/types.h>

// A read-only view of one regular file through a single buffer, for readers that make many small reads with
// short seeks between them: the MP3 frame walk (a 4-byte header, a seek over the frame body, a search stepping
// back 3 bytes) and libmpg123, which is given it as its reader. Seeks only move the logical position; the buffer
// stays valid until a read needs bytes outside it, so one pass over a file costs about one pread() per buffer.
// A refill starts a few bytes before the position, so a short step back after a read across the buffer's end
// is still served from memory. Reads of a buffer's size or more go straight into the caller's memory.
//
// Conventions are those of read() and lseek(): failures return -1 with errno set, and leave the position as it
// was. Not thread-safe: one thread at a time owns an instance. Open, Size, SEEK_END seeks and reads the buffer
// cannot serve may block on file I/O; nothing else does. Nothing throws.
class CBufferedFile
{
  public:
    // Warm-cache passes over an hour of 128 kbit/s audio, against 64 KiB: 128 KiB is about 8% faster for both
    // readers, larger buffers gain no more than the noise of a shared machine, and 128 KiB still fits the
    // second-level cache of most processors, which the bytes pass through twice.
    static constexpr std::size_t kBufferSize = 128 * 1024;

    CBufferedFile() = default;
    ~CBufferedFile();
    CBufferedFile(const CBufferedFile &) = delete;
    CBufferedFile &operator=(const CBufferedFile &) = delete;

    // Opens a track file for reading as OpenTrackFile does (symbolic links followed), closing the one open
    // before. A directory (EISDIR), or a FIFO, socket, device or file of /proc or /sys (ENODEV) is refused
    // without waiting on it and without reading from it; a path holding a NUL byte names nothing (ENOENT). Returns 0, or a negative errno value with errno also set (-ENOENT, -EACCES, -EISDIR, -ENODEV,
    // -EMFILE, -ENOMEM, ...).
    int Open(const std::string &path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Copies up to count bytes from the position and moves the position past them. Returns the number copied:
    // fewer than count only at the end of the file or when a read error stopped it (the next read then
    // returns -1); 0 at or past the end of the file; -1 with errno set on a read error before any byte was
    // copied (EBADF when no file is open).
    ssize_t Read(void *dest, std::size_t count)
    {
        // Inline because the frame walk reads 4 bytes at a time: almost every read is this memcpy. The first
        // test folds away for a constant count; it keeps the sum below from wrapping, and sends a read of 0
        // bytes (which must fail when no file is open) the slow way.
        if (count - 1 < kBufferSize && m_position >= m_bufferStart &&
            static_cast<std::uint64_t>(m_position) + count <= static_cast<std::uint64_t>(m_bufferEnd)) {
            std::memcpy(dest, m_buffer.get() + (m_position - m_bufferStart), count);
            m_position += static_cast<std::int64_t>(count);
            return static_cast<ssize_t>(count);
        }
        return ReadSlow(static_cast<unsigned char *>(dest), count);
    }

    // lseek(): whence is SEEK_SET, SEEK_CUR or SEEK_END (from the file's size now). Returns the new position,
    // or -1 with errno EINVAL for a bad whence or a position that would be negative or beyond INT64_MAX, EBADF
    // when no file is open. A position past the end is allowed; reads there return 0.
    std::int64_t Seek(std::int64_t offset, int whence);

    // Seek(offset, SEEK_CUR), inline for the frame walk.
    std::int64_t SeekBy(std::int64_t offset)
    {
        std::int64_t to;
        if (m_fd >= 0 && !__builtin_add_overflow(m_position, offset, &to) && to >= 0) {
            m_position = to;
            return to;
        }
        return Seek(offset, SEEK_CUR);
    }

    // Moves the position to back bytes before the end of the file, as Seek(-back, SEEK_END). Fails (EINVAL)
    // when back is negative or the file is shorter than back.
    std::int64_t SeekFromEnd(std::int64_t back);

    // 0 when no file is open.
    std::int64_t Position() const { return m_position; }
    // The file's size now (it may have grown since it was opened), or -1 with errno set.
    std::int64_t Size() const;

  private:
    ssize_t ReadSlow(unsigned char *dest, std::size_t count);
    ssize_t Fill();

    int m_fd = -1;
    std::unique_ptr<unsigned char[]> m_buffer; // kept from one Open to the next
    std::int64_t m_bufferStart = 0;            // file offset of the buffer's first byte
    std::int64_t m_bufferEnd = 0;              // file offset after its last valid byte
    std::int64_t m_position = 0;
};
