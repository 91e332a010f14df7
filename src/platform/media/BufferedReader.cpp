/*
 * Reads a regular file through one buffer, using pread() at a position the object keeps itself, so
 * the descriptor's own offset plays no part. Read copies from the buffer while the position lies
 * inside it, and otherwise refills it or reads straight into the caller's memory. Seek changes
 * only the position, so a short step back can still be served from memory. Open has to succeed
 * before either is of use.
 */
#include "platform/media/BufferedReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

CBufferedReader::~CBufferedReader()
{
    if (m_fd >= 0)
        close(m_fd);
}

int CBufferedReader::Open(const std::string &path)
{
    // An open reader is not switched to another file: the second Open fails and the first file
    // stays in use.
    if (m_fd >= 0)
        return -EBUSY;
    // Non-blocking so that opening a FIFO cannot hang; only regular files are read.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -errno;
    struct stat st {
    };
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int err = S_ISDIR(st.st_mode) ? -EISDIR : -ENODEV;
        close(fd);
        return err;
    }
    // The flag was wanted only for the open; reads should wait for data even on a file system that
    // honours it.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_buffer.reset(new (std::nothrow) unsigned char[kBufferSize]);
    if (!m_buffer) {
        close(fd);
        return -ENOMEM;
    }
    // Set last, so after a failed Open the reader is still closed and Open may be tried again.
    m_fd = fd;
    return 0;
}

ssize_t CBufferedReader::Read(void *dest, std::size_t count)
{
    if (m_fd < 0)
        return -1;
    auto *out = static_cast<unsigned char *>(dest);
    std::size_t done = 0;
    while (done < count) {
        const off_t end = m_bufferStart + static_cast<off_t>(m_bufferFill);
        if (m_position >= m_bufferStart && m_position < end) {
            const std::size_t n = std::min(count - done, static_cast<std::size_t>(end - m_position));
            std::memcpy(out + done, m_buffer.get() + (m_position - m_bufferStart), n);
            done += n;
            m_position += static_cast<off_t>(n);
            continue;
        }
        // Large requests bypass the buffer; small ones refill it from the position.
        const bool direct = count - done >= kBufferSize;
        unsigned char *target = direct ? out + done : m_buffer.get();
        const std::size_t want = direct ? count - done : kBufferSize;
        ssize_t got;
        do
            got = pread(m_fd, target, want, m_position);
        while (got < 0 && errno == EINTR);
        // Bytes already copied are reported first. The position stands just after them, so the
        // next Read starts where the error occurred.
        if (got < 0)
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        if (got == 0)
            break;
        if (direct) {
            done += static_cast<std::size_t>(got);
            m_position += got;
        } else {
            // A refill delivers nothing yet; the next turn of the loop copies from it. A direct
            // read leaves the buffer alone, and it stays valid for its old range.
            m_bufferStart = m_position;
            m_bufferFill = static_cast<std::size_t>(got);
        }
    }
    return static_cast<ssize_t>(done);
}

off_t CBufferedReader::Seek(off_t offset, int whence)
{
    if (m_fd < 0)
        return -1;
    off_t base = 0;
    if (whence == SEEK_CUR) {
        base = m_position;
    } else if (whence == SEEK_END) {
        struct stat st {
        };
        if (fstat(m_fd, &st) != 0)
            return -1;
        base = st.st_size;
    } else if (whence != SEEK_SET) {
        errno = EINVAL;
        return -1;
    }
    // Tested before adding, so the sum cannot overflow. From base 100 an offset of -100 gives 0
    // and -101 is refused. A position past the end is accepted, and Read returns 0 there.
    if ((offset < 0 && base < -offset) || (offset > 0 && base > std::numeric_limits<off_t>::max() - offset)) {
        errno = EINVAL;
        return -1;
    }
    m_position = base + offset;
    return m_position;
}
