#pragma once

#include <string>
#include <string_view>
#include <vector>

// The CD-ROM drive names ("sr0", "sr1", ...) listed on the "drive name:" line of the kernel's
// /proc/sys/dev/cdrom/info, in the order given there. Names that could not be a plain device name under /dev
// (empty, or holding anything but ASCII letters, digits, '_' and '-') are left out. A text without that
// line lists no drive. Pure: no I/O.
std::vector<std::string> ParseCdromInfo(std::string_view text);

// True for a name that may be joined to /dev/ as it stands.
bool IsPlainDeviceName(std::string_view name);
