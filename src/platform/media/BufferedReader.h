#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

// The file reader given to the decoder in place of its own: one 64 KiB buffer in front of a descriptor, so
// that the decoder's many small reads (a header, then a frame body) and its short seeks cost about one large
// read() per buffer. Seeks within the buffer move only the position.
//
// Not thread-safe: the one thread that decodes owns it. Every call may block on file I/O. Nothing throws.
class CBufferedReader
{
  public:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    CBufferedReader() = default;
    ~CBufferedReader();
    CBufferedReader(const CBufferedReader &) = delete;
    CBufferedReader &operator=(const CBufferedReader &) = delete;

    // Opens a regular file for reading (symbolic links followed). Anything else (a directory, FIFO, socket or
    // device) is refused without blocking. Returns 0 or a negative errno value.
    int Open(const std::string &path);

    // read() and lseek() semantics: bytes copied (0 at the end of the file) or -1 on a read error; the new
    // offset or -1 (EINVAL for a negative result).
    ssize_t Read(void *dest, std::size_t count);
    off_t Seek(off_t offset, int whence);

  private:
    int m_fd = -1;
    std::unique_ptr<unsigned char[]> m_buffer;
    off_t m_bufferStart = 0; // file offset of the buffer's first byte
    std::size_t m_bufferFill = 0;
    off_t m_position = 0;
};
