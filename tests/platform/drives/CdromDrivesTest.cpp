// The CD-ROM drive list from the kernel's info file, and door opening that fails quietly where there is no
// drive (there is none where tests run).
#include "platform/drives/CdromDrives.h"
#include "platform/drives/CdromInfo.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using Names = std::vector<std::string>;

namespace
{

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(CdromInfo, ListsTheDriveNamesOfTheKernelFile)
{
    const std::string text = ReadFile(KESTROFON_CDROM_INFO);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(ParseCdromInfo(text), (Names{"sr1", "sr0"}));
}

TEST(CdromInfo, ReadsOnlyPlainNamesFromTheDriveNameLine)
{
    struct SCase {
        std::string text;
        Names names;
    };
    const SCase cases[] = {
        {"", {}},
        {"CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\ndrive name:\t\n", {}},
        {"drive name:\t\tsr0", {"sr0"}},
        {"drive name:\t\tsr0\r\ndrive speed:\t\t24\r\n", {"sr0"}},
        {"drive name: hdc  scd0\tpcd_1 x-y\n", {"hdc", "scd0", "pcd_1", "x-y"}},
        {"drive speed:\t\t24\ndrive name:\t\tsr0\n", {"sr0"}},
        {"drive name:\t\tsr0\ndrive name:\t\tsr9\n", {"sr0"}},
        {"  drive name:\t\tsr0\n", {}},
        {"Drive Name:\tsr0\n", {}},
        {"drive name:\t../../etc/passwd\tsr0\t.\t..\tsd\xe9\tsr/1\n", {"sr0"}},
    };
    for (const SCase &c : cases)
        EXPECT_EQ(ParseCdromInfo(c.text), c.names) << c.text;
}

TEST(CdromDrives, ListsFromTheInfoFileAndFailsQuietlyWithoutADrive)
{
    const ScratchDir scratch("kestrofon-drives");
    const std::filesystem::path dir = scratch.Path();
    scratch.Write("sr0", "not a drive");

    CCdromDrives drives(KESTROFON_CDROM_INFO, dir.string());
    EXPECT_EQ(drives.ListDrives(), (Names{"sr1", "sr0"}));
    EXPECT_EQ(drives.OpenDoor("sr1"), ENOENT);    // no such device
    EXPECT_EQ(drives.OpenDoor("sr0"), ENOTBLK);   // a plain file gets no eject request
    EXPECT_EQ(drives.OpenDoor("../sr0"), EINVAL); // only names of the device folder itself
    EXPECT_EQ(drives.OpenDoor(""), EINVAL);

    CCdromDrives missing((dir / "no-info").string(), dir.string());
    EXPECT_TRUE(missing.ListDrives().empty());
    CCdromDrives devices((dir / "no-info").string(), "/dev");
    EXPECT_EQ(devices.OpenDoor("null"), ENOTBLK); // a character device is not a drive either
}

TEST(CdromDrives, TheMachinesOwnListNeverFails)
{
    // Here there is usually no drive and no info file; either way the list comes back without harm.
    CCdromDrives drives;
    for (const std::string &name : drives.ListDrives())
        EXPECT_TRUE(IsPlainDeviceName(name)) << name;
}
