#pragma once

// Helpers shared by the fuzz targets: the input as a file that the readers can open by path, without
// touching the disk.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

// An anonymous in-memory file holding the bytes, named by its /proc/self/fd path. It is a regular file to
// fstat(), as the readers require.
class CFuzzFile
{
  public:
    CFuzzFile(const std::uint8_t *data, std::size_t size)
    {
        m_fd = memfd_create("kestrofon-fuzz", MFD_CLOEXEC);
        if (m_fd < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = write(m_fd, data + done, size - done);
            if (n <= 0) {
                std::perror("write");
                std::abort();
            }
            done += static_cast<std::size_t>(n);
        }
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    ~CFuzzFile() { close(m_fd); }
    CFuzzFile(const CFuzzFile &) = delete;
    CFuzzFile &operator=(const CFuzzFile &) = delete;

    const std::string &Path() const { return m_path; }

  private:
    int m_fd = -1;
    std::string m_path;
};

// A check that holds in every build: a fuzz target's findings must not depend on NDEBUG.
#define FUZZ_CHECK(condition)                                                                                      \
    do {                                                                                                           \
        if (!(condition)) {                                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                      \
            std::abort();                                                                                          \
        }                                                                                                          \
    } while (0)
