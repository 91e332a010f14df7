#include "platform/files/BufferedFile.h"

#include "platform/files/TrackFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr std::int64_t kMaxPosition = std::numeric_limits<std::int64_t>::max();

// Bytes kept before the position when the buffer is refilled: the frame search steps back 3 bytes after a read
// across the buffer's end, and libmpg123 steps back a header's length now and then.
constexpr std::int64_t kKeepBehind = 16;

int Fail(int error)
{
    errno = error;
    return -error;
}

// One pread() at offset, retried when a signal interrupts it.
ssize_t ReadAt(int fd, unsigned char *dest, std::size_t count, std::int64_t offset)
{
    // pread() refuses (EINVAL) a range that ends past the largest offset; nothing can be stored there.
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, static_cast<std::uint64_t>(kMaxPosition - offset)));
    if (count == 0)
        return 0;
    ssize_t got;
    do
        got = ::pread(fd, dest, count, static_cast<off_t>(offset));
    while (got < 0 && errno == EINTR);
    return got;
}
} // namespace

CBufferedFile::~CBufferedFile()
{
    Close();
}

int CBufferedFile::Open(const std::string &path)
{
    Close();
    if (!m_buffer) {
        try {
            m_buffer = std::make_unique_for_overwrite<unsigned char[]>(kBufferSize);
        } catch (const std::bad_alloc &) {
            return Fail(ENOMEM);
        }
    }
    const int fd = OpenTrackFile(path);
    if (fd < 0) {
        // The kinds of file refused keep the errors they had before.
        const int error = fd == -kTrackNotRegular || fd == -kTrackKernelFile ? ENODEV
                          : fd == -kTrackNulInPath                          ? ENOENT
                                                                            : -fd;
        return Fail(error);
    }
    // Both readers go front to back: a larger read-ahead.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    m_fd = fd;
    return 0;
}

void CBufferedFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_position = 0;
    m_bufferStart = 0;
    m_bufferEnd = 0;
}

std::int64_t CBufferedFile::Size() const
{
    if (m_fd < 0) {
        errno = EBADF;
        return -1;
    }
    struct stat st {
    };
    if (::fstat(m_fd, &st) != 0)
        return -1;
    return st.st_size;
}

std::int64_t CBufferedFile::Seek(std::int64_t offset, int whence)
{
    if (m_fd < 0) {
        errno = EBADF;
        return -1;
    }
    std::int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = m_position;
    } else if (whence == SEEK_END) {
        base = Size();
        if (base < 0)
            return -1;
    } else if (whence != SEEK_SET) {
        errno = EINVAL;
        return -1;
    }
    // base >= 0, so neither bound overflows.
    if (offset < -base || offset > kMaxPosition - base) {
        errno = EINVAL;
        return -1;
    }
    m_position = base + offset;
    return m_position;
}

std::int64_t CBufferedFile::SeekFromEnd(std::int64_t back)
{
    if (back < 0 && m_fd >= 0) {
        errno = EINVAL;
        return -1;
    }
    return Seek(-back, SEEK_END);
}

ssize_t CBufferedFile::ReadSlow(unsigned char *dest, std::size_t count)
{
    if (m_fd < 0) {
        errno = EBADF;
        return -1;
    }
    count = std::min<std::size_t>(count, std::numeric_limits<ssize_t>::max());
    std::size_t done = 0;
    while (done < count) {
        if (m_position >= m_bufferStart && m_position < m_bufferEnd) {
            const std::size_t part =
                std::min<std::size_t>(count - done, static_cast<std::size_t>(m_bufferEnd - m_position));
            std::memcpy(dest + done, m_buffer.get() + (m_position - m_bufferStart), part);
            done += part;
            m_position += static_cast<std::int64_t>(part);
            continue;
        }
        // What is left of a large read bypasses the buffer: copying it through would only cost time.
        const bool direct = count - done >= kBufferSize;
        const ssize_t got = direct ? ReadAt(m_fd, dest + done, count - done, m_position) : Fill();
        if (got < 0)
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        if (got == 0)
            break;
        if (direct) {
            done += static_cast<std::size_t>(got);
            m_position += got;
        }
    }
    return static_cast<ssize_t>(done);
}

// Refills the buffer from a few bytes before the position. Returns how many of its bytes lie at or after the
// position: 0 at or past the end of the file; -1 on a read error, the buffer then empty.
ssize_t CBufferedFile::Fill()
{
    std::int64_t start = std::max<std::int64_t>(0, m_position - kKeepBehind);
    for (;;) {
        // A failed read may have overwritten part of the buffer.
        m_bufferStart = start;
        m_bufferEnd = start;
        const ssize_t got = ReadAt(m_fd, m_buffer.get(), kBufferSize, start);
        if (got < 0)
            return -1;
        m_bufferEnd = start + got;
        if (m_position < m_bufferEnd)
            return static_cast<ssize_t>(m_bufferEnd - m_position);
        // Nothing from the position on: the end of the file, or an error there that a read starting before it
        // stopped short of. A read from the position itself tells which.
        if (start == m_position)
            return 0;
        start = m_position;
    }
}
