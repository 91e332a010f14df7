// kestrofon-info: prints what the player knows about MP3 files, as the
// player's track report (text) or as one JSON object per file (--json).

#include "trackinfo/GenreNames.h"
#include "trackinfo/Mp3File.h"
#include "trackinfo/TrackInfo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
const char kUsage[] = "usage: kestrofon-info [--json] FILE...\n";

// Windows-1252 0x80-0x9F; its five undefined codes stay C1 controls.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at text[i]; 0 when it is not well-formed.
std::size_t Utf8Sequence(const std::string &text, std::size_t i, char32_t &c)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b = byte(i);
    std::size_t n = b < 0x80                ? 1
                    : b >= 0xC2 && b < 0xE0 ? 2
                    : b >= 0xE0 && b < 0xF0 ? 3
                    : b >= 0xF0 && b < 0xF5 ? 4
                                            : 0;
    if (n == 0 || i + n > text.size())
        return 0;
    c = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    bool overlong = (n == 3 && c < 0x800) || (n == 4 && c < 0x10000);
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return n;
}

// Bytes shown on a terminal as the player shows them: UTF-8 where the bytes
// are valid UTF-8, else Windows-1252. Control characters other than tab and
// line end become '?', so tag bytes cannot drive the terminal.
std::string Printable(const std::string &bytes)
{
    std::vector<char32_t> chars;
    char32_t c = 0;
    for (std::size_t i = 0, n; i < bytes.size(); i += n) {
        n = Utf8Sequence(bytes, i, c);
        if (n == 0) {
            chars.clear();
            break;
        }
        chars.push_back(c);
    }
    if (chars.empty() && !bytes.empty()) {
        for (unsigned char b : bytes)
            chars.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b);
    }
    std::string out;
    out.reserve(bytes.size());
    for (char32_t ch : chars) {
        bool control = (ch < 0x20 && ch != '\t' && ch != '\n') || (ch >= 0x7F && ch < 0xA0);
        if (control)
            out += '?';
        else
            AppendUtf8(out, ch);
    }
    return out;
}

std::string WithoutCr(const std::string &report)
{
    std::string out;
    out.reserve(report.size());
    for (std::size_t i = 0; i < report.size(); ++i) {
        if (report[i] == '\r' && i + 1 < report.size() && report[i + 1] == '\n')
            continue;
        out += report[i];
    }
    return out;
}

// Each byte becomes the character of the same number (Latin-1 read as
// Unicode), written as UTF-8 or as a JSON escape.
std::string JsonString(const std::string &bytes)
{
    std::string out = "\"";
    for (unsigned char c : bytes) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                AppendUtf8(out, c);
            }
        }
    }
    out += '"';
    return out;
}

void PutKey(std::string &out, const char *key)
{
    if (out.size() > 1)
        out += ',';
    out += '"';
    out += key;
    out += "\":";
}

void PutNumber(std::string &out, const char *key, long long value)
{
    PutKey(out, key);
    out += std::to_string(value);
}

void PutText(std::string &out, const char *key, const std::string &value)
{
    PutKey(out, key);
    out += JsonString(value);
}

std::string JsonLine(const std::string &path, bool ok, const CMp3File &file, const CTrackInfo &info)
{
    std::string out = "{";
    PutText(out, "path", path);
    PutKey(out, "ok");
    out += ok ? "true" : "false";
    PutNumber(out, "version", file.m_version);
    PutNumber(out, "layer", file.m_layer);
    PutNumber(out, "protection", file.m_protection);
    PutNumber(out, "bitrate", file.m_bitrate);
    PutNumber(out, "sampleRate", file.m_sampleRate);
    PutNumber(out, "channelMode", file.m_channelMode);
    PutNumber(out, "emphasis", file.m_emphasis);
    PutNumber(out, "copyright", file.m_copyright);
    PutNumber(out, "original", file.m_original);
    PutNumber(out, "frameCount", file.m_frameCount);
    PutNumber(out, "lengthSec", file.m_lengthSec);
    PutText(out, "title", file.GetTitle());
    PutText(out, "artist", file.GetArtist());
    PutText(out, "album", file.GetAlbum());
    PutText(out, "year", file.GetYear());
    PutText(out, "comment", file.GetComment());
    PutNumber(out, "track", file.m_track);
    PutNumber(out, "genre", file.m_genre);
    PutNumber(out, "genreItem", info.m_infoGenreItem);
    PutText(out, "infoTrack", info.m_infoTrack);
    PutText(out, "report", info.m_infoReport);
    out += "}\n";
    return out;
}

std::string TextReport(const CTrackInfo &info)
{
    std::string genre = info.m_infoGenreItem > 0 ? kGenreNames[info.m_infoGenreItem - 1] : "";
    std::string out = Printable(WithoutCr(info.m_infoReport));
    out += "\nTitle: " + Printable(info.m_infoTitle) + "\nArtist: " + Printable(info.m_infoArtist) +
           "\nAlbum: " + Printable(info.m_infoAlbum) + "\nYear: " + Printable(info.m_infoYear) +
           "\nComment: " + Printable(info.m_infoComment) + "\nTrack: " + info.m_infoTrack + "\nGenre: " + genre + "\n";
    return out;
}

// Why a file could not be read, for the message on standard error.
std::string Reason(const std::string &path)
{
    struct stat st {
    };
    if (::stat(path.c_str(), &st) != 0)
        return std::strerror(errno);
    if (!S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? "is a folder" : "not a regular file";
    return "cannot be opened for reading";
}

bool Write(const std::string &text)
{
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}
} // namespace

int main(int argc, char **argv)
{
    bool json = false;
    std::vector<std::string> paths;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--json") {
            json = true;
        } else if (options && (arg == "--help" || arg == "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "kestrofon-info: unknown option %s\n%s", Printable(arg).c_str(), kUsage);
            return 2;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    bool failed = false;
    bool written = true;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string &path = paths[i];
        CMp3File file;
        bool ok = file.Read(path);
        // Fresh fields for each file: the output of one file never depends on the one before.
        CTrackInfo info;
        FillTrackInfo(file, ok, path, info);
        if (!ok) {
            std::string reason = Reason(path);
            std::fprintf(stderr, "kestrofon-info: %s: %s\n", Printable(path).c_str(), reason.c_str());
            failed = true;
        }
        if (json)
            written = Write(JsonLine(path, ok, file, info)) && written;
        else
            written = Write((i > 0 ? "\n" : "") + TextReport(info)) && written;
    }
    if (std::fflush(stdout) != 0 || !written || std::ferror(stdout)) {
        std::fprintf(stderr, "kestrofon-info: cannot write the output: %s\n", std::strerror(errno));
        return 1;
    }
    return failed ? 1 : 0;
}
