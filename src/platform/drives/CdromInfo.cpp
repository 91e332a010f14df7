/*
 * Finds the drive names in the kernel's CD-ROM list. Each word passes the same name check that
 * CCdromDrives::OpenDoor makes, so a listed name is also one it accepts.
 */
#include "platform/drives/CdromInfo.h"

namespace
{

constexpr std::string_view kDriveNameKey = "drive name:";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

} // namespace

// Neither a dot nor a slash passes, so ".." and "a/b" are refused.
bool IsPlainDeviceName(std::string_view name)
{
    if (name.empty())
        return false;
    for (char c : name) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!plain)
            return false;
    }
    return true;
}

std::vector<std::string> ParseCdromInfo(std::string_view text)
{
    std::vector<std::string> names;
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        // The last line may lack its newline.
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (line.substr(0, kDriveNameKey.size()) != kDriveNameKey)
            continue;
        std::size_t i = kDriveNameKey.size();
        while (i < line.size()) {
            while (i < line.size() && IsBlank(line[i]))
                ++i;
            std::size_t end = i;
            while (end < line.size() && !IsBlank(line[end]))
                ++end;
            // Blanks at the line's end give an empty name here, which the check refuses. "drive
            // name:\tsr1\tsr0" gives sr1, then sr0.
            const std::string_view name = line.substr(i, end - i);
            if (IsPlainDeviceName(name))
                names.emplace_back(name);
            i = end;
        }
        break; // the kernel writes the line once
    }
    return names;
}
