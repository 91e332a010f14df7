#include "platform/drives/CdromDrives.h"

#include "platform/drives/CdromInfo.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The kernel's list is a few hundred bytes; anything far larger is not that file.
constexpr std::size_t kMaxInfoSize = 64 * 1024;

} // namespace

CCdromDrives::CCdromDrives() : CCdromDrives("/proc/sys/dev/cdrom/info", "/dev") {}

CCdromDrives::CCdromDrives(std::string infoPath, std::string deviceFolder)
    : m_infoPath(std::move(infoPath)), m_deviceFolder(std::move(deviceFolder))
{
}

std::vector<std::string> CCdromDrives::ListDrives()
{
    // Files under /proc report no size, so read until the end.
    int fd = open(m_infoPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    std::string text;
    char chunk[4096];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(chunk, static_cast<std::size_t>(n));
        if (text.size() > kMaxInfoSize)
            break;
    }
    close(fd);
    return ParseCdromInfo(text);
}

int CCdromDrives::OpenDoor(const std::string &drive)
{
    // Only a plain name is joined to the device folder, so no name can point elsewhere.
    if (!IsPlainDeviceName(drive))
        return EINVAL;
    const std::string path = m_deviceFolder + "/" + drive;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int result = 0;
    struct stat st {
    };
    if (fstat(fd, &st) != 0)
        result = errno;
    else if (!S_ISBLK(st.st_mode))
        result = ENOTBLK; // the eject request is meant for a drive, never for another kind of file
    else if (ioctl(fd, CDROMEJECT, 0) != 0)
        result = errno;
    close(fd);
    return result;
}
