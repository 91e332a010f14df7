/*
 * Turns the bytes of a playlist file into entries and back, and finds the folder that relative
 * entries are joined to. Parsing walks the content line by line and records offsets instead of
 * copying: a line usable as it stands is a span of the original bytes, while a decoded or joined
 * path goes to a side buffer that is appended at the end. Formatting percent-encodes the paths a
 * line cannot carry, so that the parser's decoder restores them. Nothing is kept between calls.
 */
#include "playlist/ListFormat.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{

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

// Only ASCII letters are folded, by hand, so the result does not depend on the locale and other
// bytes must match exactly.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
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
    // Drops the host but keeps the slash that begins the path: "localhost/a" becomes "/a".
    if (StartsWithIgnoringCase(rest, "localhost/"))
        rest.remove_prefix(std::string_view("localhost").size());
    if (rest.empty() || rest.front() != '/')
        return {};
    std::string path;
    path.reserve(rest.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        // A percent sign is an escape only with two hex digits after it, so "100%.mp3" keeps its
        // sign. "%41" gives 4 * 16 + 1 = 65, the letter A.
        if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
            path.push_back(static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2])));
            i += 2;
        } else {
            path.push_back(rest[i]);
        }
    }
    return path;
}

// The entry for a line that does not begin with '/', in out; false when the
// line is the entry as it stands.
bool RewriteEntry(std::string_view line, std::string_view folder, std::string &out)
{
    // A URI naming another host yields an empty path, and false then leaves the line in the list
    // as it was written.
    if (StartsWithIgnoringCase(line, kFileScheme)) {
        out = PathOfFileUri(line);
        return !out.empty();
    }
    if (IsUri(line))
        return false;
    out.clear();
    out.reserve(folder.size() + 1 + line.size());
    out.append(folder);
    // The root folder already ends in a slash, so "/" and "a.mp3" give "/a.mp3" and not "//a.mp3".
    if (out.empty() || out.back() != '/')
        out.push_back('/');
    out.append(line);
    return true;
}

std::string FileUriOf(std::string_view path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri(kFileScheme);
    for (char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        // strchr also finds the NUL that ends its string, so a zero byte would pass as plain
        // without the second test below.
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || std::strchr("/-._~", c) != nullptr;
        if (plain && byte != 0) {
            uri.push_back(c);
        } else {
            uri.push_back('%');
            // The high half of the byte goes first: a line feed, 0x0A, becomes "%0A".
            uri.push_back(kHex[byte >> 4]);
            uri.push_back(kHex[byte & 0x0F]);
        }
    }
    return uri;
}

} // namespace

ListFileEntries ParseListFile(std::string content, std::string_view folder)
{
    ListFileEntries list;
    const size_t size = content.size();
    list.bytes = std::move(content);
    size_t at = list.bytes.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
    // The size is compared first because back() must not be called on an empty string.
    const size_t end = size > at && list.bytes.back() == kDosEndOfFile ? size - 1 : size;

    // Rewritten entries go after the content; only offsets are kept meanwhile,
    // as appending may move the buffer.
    std::string rewritten;
    std::string resolved;
    while (at < end) {
        const char *begin = list.bytes.data() + at;
        const void *lf = std::memchr(begin, '\n', end - at);
        const size_t lineEnd = lf ? static_cast<size_t>(static_cast<const char *>(lf) - list.bytes.data()) : end;
        std::string_view line(begin, lineEnd - at);
        const size_t lineStart = at;
        // Moved on before the line is examined, so that each continue below goes to the next line.
        at = lf ? lineEnd + 1 : end;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.find('\0') != std::string_view::npos) {
            ++list.refused;
            continue;
        }
        if (line.front() == '/' || !RewriteEntry(line, folder, resolved)) {
            list.spans.push_back({lineStart, line.size()});
            continue;
        }
        if (resolved.find('\0') != std::string::npos) {
            ++list.refused;
            continue;
        }
        // With the 7 bytes "a.mp3\r\n" as content and "/m" as folder, the entry "/m/a.mp3" gets
        // offset 7 and size 8. The span is valid only after the append that follows the loop.
        list.spans.push_back({size + rewritten.size(), resolved.size()});
        rewritten.append(resolved);
    }
    list.bytes.append(rewritten);
    return list;
}

std::string FormatListFile(std::span<const std::string_view> entries)
{
    // Two bytes more per entry for CR LF. A path written as a URI needs more than this, and the
    // string then grows by itself.
    size_t size = 0;
    for (std::string_view entry : entries)
        size += entry.size() + 2;
    std::string content;
    content.reserve(size);
    for (std::string_view entry : entries) {
        // A path with a line break goes as a file URI. Other entries (URLs) have no URI form of their own:
        // one with a CR alone is written as it came and reads back the same, one with an LF cannot be held.
        const bool breaks = entry.find_first_of("\r\n") != std::string_view::npos;
        const bool path = entry.starts_with('/');
        if (entry.find('\0') != std::string_view::npos || (!path && entry.find('\n') != std::string_view::npos))
            continue;
        if (breaks && path)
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
        // ERANGE means the buffer is too short, so it is doubled until the folder fits; another
        // failure falls back to the root.
        while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
            if (errno != ERANGE)
                return "/";
            cwd.resize(cwd.size() * 2);
        }
        cwd.resize(std::strlen(cwd.c_str()));
        absolute = cwd + "/";
    }
    absolute.append(path);
    // A slash at index 0 is the root itself and has to stay: "/b.m3u" is cut to 1 character,
    // "/a/b.m3u" to 2.
    const size_t slash = absolute.rfind('/');
    absolute.resize(slash == 0 ? 1 : slash);
    return absolute;
}

void ReportRefusedLines(std::string_view path, size_t refused)
{
    // A view need not end in a NUL, so its length is passed as the precision of the format.
    if (refused > 0)
        std::fprintf(stderr, "kestrofon: %.*s: %zu entr%s with a NUL byte left out: no file name holds one\n",
                     static_cast<int>(path.size()), path.data(), refused, refused == 1 ? "y" : "ies");
}
