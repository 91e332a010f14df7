#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

// A read-only view of one regular file through a single buffer, made for the
// frame walk: many small reads, each followed by a short seek forward (over a
// frame body) or back (a search moving on by one byte). Seeks only move the
// logical position; the buffer stays valid until a read needs bytes outside
// it, so walking a file costs about one pass of large reads.
//
// Not thread-safe: one thread owns an instance. Every call may block on file
// I/O. Nothing throws except std::bad_alloc from Open.
class CBufferedFile
{
  public:
    static constexpr std::size_t kBufferSize = 128 * 1024;

    CBufferedFile() = default;
    ~CBufferedFile();
    CBufferedFile(const CBufferedFile &) = delete;
    CBufferedFile &operator=(const CBufferedFile &) = delete;

    // Opens a regular file for reading (symbolic links followed). A directory,
    // FIFO, socket or device is refused with errno EISDIR or ENODEV, so that
    // opening never blocks and never reads an endless stream. Returns false
    // with errno set on failure. An open file is closed first.
    bool Open(const std::string &path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Copies up to count bytes from the position and moves the position past
    // them. Returns the number copied: less than count at the end of the file
    // or on a read error.
    std::size_t Read(void *dest, std::size_t count)
    {
        if (m_position >= m_bufferStart && m_position + static_cast<std::int64_t>(count) <= m_bufferEnd) {
            std::memcpy(dest, m_buffer.get() + (m_position - m_bufferStart), count);
            m_position += static_cast<std::int64_t>(count);
            return count;
        }
        return ReadSlow(static_cast<unsigned char *>(dest), count);
    }

    // Moves the position by offset bytes. Moving past the end is allowed (a
    // later read gives nothing); moving before the start fails and leaves the
    // position unchanged.
    bool Seek(std::int64_t offset)
    {
        if (offset < -m_position)
            return false;
        m_position += offset;
        return true;
    }

    // Moves the position to back bytes before the end of the file. Fails, the
    // position unchanged, when the file is shorter than that.
    bool SeekFromEnd(std::int64_t back);

    std::int64_t Position() const { return m_position; }
    // Size of the file when it was opened.
    std::int64_t Size() const { return m_size; }

  private:
    std::size_t ReadSlow(unsigned char *dest, std::size_t count);
    bool Fill();

    int m_fd = -1;
    std::unique_ptr<unsigned char[]> m_buffer;
    std::int64_t m_bufferStart = 0; // file offset of the buffer's first byte
    std::int64_t m_bufferEnd = 0;   // file offset after its last valid byte
    std::int64_t m_position = 0;
    std::int64_t m_size = 0;
};
