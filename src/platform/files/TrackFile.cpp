/*
 * Decides whether a path may be read as a track, and opens it. The path is tested by name first,
 * so a device or FIFO found there is refused without being opened. The same tests then run on the
 * descriptor, because the name may lead to another file by that time. Refusals travel as negative
 * numbers, either errno values or the kTrack codes, which start at 0x10000 so that they stay clear
 * of errno values. TrackFileProblem turns both sorts into text.
 */
#include "platform/files/TrackFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace
{
// File systems whose files are the kernel's: reading them is no business of a player.
bool KernelFileSystem(const struct statfs &fs)
{
    // The cast matters where f_type is a signed 32-bit field: a magic with its top bit set, as
    // BPF_FS_MAGIC has, would be negative there and match no case.
    switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
        return true;
    default:
        return false;
    }
}

int Kind(const struct stat &st)
{
    if (S_ISDIR(st.st_mode))
        return -EISDIR;
    return S_ISREG(st.st_mode) ? 0 : -kTrackNotRegular;
}
} // namespace

int CheckTrackFile(const std::string &path)
{
    // c_str() ends at the first NUL, so a name such as "a.mp3", NUL, "x" would otherwise be tested
    // and opened as "a.mp3", a different file.
    if (path.find('\0') != std::string::npos)
        return -kTrackNulInPath;
    struct stat st {
    };
    if (::stat(path.c_str(), &st) != 0)
        return -errno;
    if (const int kind = Kind(st); kind != 0)
        return kind;
    struct statfs fs {
    };
    if (::statfs(path.c_str(), &fs) == 0 && KernelFileSystem(fs))
        return -kTrackKernelFile;
    return 0;
}

int OpenTrackFile(const std::string &path)
{
    if (const int check = CheckTrackFile(path); check != 0)
        return check;
    // O_NOCTTY keeps a terminal that took the file's place from becoming the process's controlling
    // terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -errno;
    struct stat st {
    };
    struct statfs fs {
    };
    int result = 0;
    if (::fstat(fd, &st) != 0 || ::fstatfs(fd, &fs) != 0)
        result = -errno;
    else if (const int kind = Kind(st); kind != 0)
        result = kind;
    else if (KernelFileSystem(fs))
        result = -kTrackKernelFile;
    // The error is already held in result, so close() may change errno without losing it.
    if (result != 0) {
        ::close(fd);
        return result;
    }
    // Regular files ignore the flag, but a network or FUSE file system may honour it; reads are meant to wait.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::string TrackFileProblem(int error)
{
    // Takes either sign, so a caller can pass a negative return value as it came.
    switch (error < 0 ? -error : error) {
    case 0:
        return "a regular file";
    case EISDIR:
        return "a folder, not a file";
    case kTrackNotRegular:
        return "not a regular file (a device, FIFO or socket)";
    case kTrackKernelFile:
        return "a file of the kernel (/proc, /sys), not a track";
    case kTrackNulInPath:
        return "the name holds a NUL byte";
    default:
        return std::strerror(error < 0 ? -error : error);
    }
}
