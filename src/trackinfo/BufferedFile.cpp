#include "trackinfo/BufferedFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Bytes kept before the position when the buffer is refilled, so that the
// search's step back of 3 bytes after a read across the buffer's end does not
// cost a second read of the same data.
constexpr std::int64_t kKeepBehind = 16;
} // namespace

CBufferedFile::~CBufferedFile()
{
    Close();
}

bool CBufferedFile::Open(const std::string &path)
{
    Close();
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {
    };
    if (::fstat(fd, &st) != 0) {
        int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (!m_buffer)
        m_buffer = std::make_unique_for_overwrite<unsigned char[]>(kBufferSize);
    m_fd = fd;
    m_size = st.st_size;
    m_position = 0;
    m_bufferStart = 0;
    m_bufferEnd = 0;
    return true;
}

void CBufferedFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_size = 0;
    m_position = 0;
    m_bufferStart = 0;
    m_bufferEnd = 0;
}

bool CBufferedFile::SeekFromEnd(std::int64_t back)
{
    if (m_fd < 0 || back < 0 || back > m_size)
        return false;
    m_position = m_size - back;
    return true;
}

std::size_t CBufferedFile::ReadSlow(unsigned char *dest, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        if (m_position < m_bufferStart || m_position >= m_bufferEnd) {
            if (!Fill())
                break;
        }
        std::size_t part = std::min<std::size_t>(count - done, static_cast<std::size_t>(m_bufferEnd - m_position));
        std::memcpy(dest + done, m_buffer.get() + (m_position - m_bufferStart), part);
        m_position += static_cast<std::int64_t>(part);
        done += part;
    }
    return done;
}

// Refills the buffer from a little before the position; false at the end of
// the file, on a read error, or when the file is not open.
bool CBufferedFile::Fill()
{
    if (m_fd < 0)
        return false;
    std::int64_t start = std::max<std::int64_t>(0, m_position - kKeepBehind);
    std::size_t got = 0;
    while (got < kBufferSize) {
        ssize_t n = ::pread(m_fd, m_buffer.get() + got, kBufferSize - got, static_cast<off_t>(start) + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    m_bufferStart = start;
    m_bufferEnd = start + static_cast<std::int64_t>(got);
    return m_position < m_bufferEnd;
}
