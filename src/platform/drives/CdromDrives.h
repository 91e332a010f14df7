#pragma once

#include "platform/drives/ICdromDrives.h"

#include <string>

// The CD-ROM drives the kernel knows: listed from /proc/sys/dev/cdrom/info, each door opened with the
// CDROMEJECT ioctl on /dev/NAME opened read-only and non-blocking (so that a drive without a disc opens).
// Both places can be changed for tests. The contract is ICdromDrives'.
class CCdromDrives final : public ICdromDrives
{
  public:
    CCdromDrives();
    CCdromDrives(std::string infoPath, std::string deviceFolder);

    std::vector<std::string> ListDrives() override;
    int OpenDoor(const std::string &drive) override;

  private:
    std::string m_infoPath;
    std::string m_deviceFolder;
};
