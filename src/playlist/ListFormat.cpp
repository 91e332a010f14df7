#include "playlist/ListFormat.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kFileScheme = "file://";
constexpr char kDosEndOfFile = '\x1A';

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
           });
}

// "scheme://" with a scheme of letters, digits, '+', '-', '.' that starts with a letter.
bool IsUri(std::string_view line)
{
    const size_t colon = line.find("://");
    if (colon == std::string_view::npos || colon == 0)
        return false;
    const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isAlpha(line[0]))
        return false;
    return std::all_of(line.begin(), line.begin() + static_cast<ptrdiff_t>(colon), [&](char c) {
        return isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
}

// The local path of a file:// URI, or an empty string when it names another host.
std::string PathOfFileUri(std::string_view uri)
{
    std::string_view rest = uri.substr(kFileScheme.size());
    if (StartsWithIgnoringCase(rest, "localhost/"))
        rest.remove_prefix(std::string_view("localhost").size());
    if (rest.empty() || rest.front() != '/')
        return {};
    std::string path;
    path.reserve(rest.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
            path.push_back(static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2])));
            i += 2;
        } else {
            path.push_back(rest[i]);
        }
    }
    return path;
}

std::string ResolveEntry(std::string_view line, std::string_view folder)
{
    if (line.front() == '/')
        return std::string(line);
    if (StartsWithIgnoringCase(line, kFileScheme)) {
        std::string path = PathOfFileUri(line);
        return path.empty() ? std::string(line) : path;
    }
    if (IsUri(line))
        return std::string(line);
    std::string joined;
    joined.reserve(folder.size() + 1 + line.size());
    joined.append(folder);
    if (joined.empty() || joined.back() != '/')
        joined.push_back('/');
    joined.append(line);
    return joined;
}

std::string FileUriOf(std::string_view path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri(kFileScheme);
    for (char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || std::strchr("/-._~", c) != nullptr;
        if (plain && byte != 0) {
            uri.push_back(c);
        } else {
            uri.push_back('%');
            uri.push_back(kHex[byte >> 4]);
            uri.push_back(kHex[byte & 0x0F]);
        }
    }
    return uri;
}

} // namespace

std::vector<std::string> ParseListFile(std::string_view content, std::string_view folder)
{
    if (content.starts_with(kUtf8Bom))
        content.remove_prefix(kUtf8Bom.size());
    if (content.ends_with(kDosEndOfFile))
        content.remove_suffix(1);

    std::vector<std::string> entries;
    entries.reserve(static_cast<size_t>(std::count(content.begin(), content.end(), '\n')) + 1);
    while (!content.empty()) {
        const size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        entries.push_back(ResolveEntry(line, folder));
    }
    return entries;
}

std::string FormatListFile(std::span<const std::string> entries)
{
    size_t size = 0;
    for (const std::string &entry : entries)
        size += entry.size() + 2;
    std::string content;
    content.reserve(size);
    for (const std::string &entry : entries) {
        if (entry.starts_with('/') && entry.find('\n') != std::string::npos)
            content.append(FileUriOf(entry));
        else
            content.append(entry);
        content.append("\r\n");
    }
    return content;
}

std::string FolderOfListPath(std::string_view path)
{
    std::string absolute;
    if (!path.starts_with('/')) {
        std::string cwd(4096, '\0');
        while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
            if (errno != ERANGE)
                return "/";
            cwd.resize(cwd.size() * 2);
        }
        cwd.resize(std::strlen(cwd.c_str()));
        absolute = cwd + "/";
    }
    absolute.append(path);
    const size_t slash = absolute.rfind('/');
    absolute.resize(slash == 0 ? 1 : slash);
    return absolute;
}
