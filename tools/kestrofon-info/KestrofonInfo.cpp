// kestrofon-info: prints what the player knows about MP3 files, as the
// player's track report (text) or as one JSON object per file (--json).
// Exit codes: 0 all read, 1 a file unreadable or without MPEG audio frames
// (reported on standard error alone), 2 usage.

#include "platform/media/AudioFileTypes.h"
#include "text/TagText.h"
#include "trackinfo/GenreNames.h"
#include "trackinfo/Mp3File.h"
#include "trackinfo/TrackDescription.h"
#include "trackinfo/TrackInfo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
const char kUsage[] = "usage: kestrofon-info [--json | --json-bytes] FILE...\n";
const char kHelp[] =
    "Prints what the Kestrofon player knows about MP3 files: the frame report and the ID3v1 tag.\n"
    "\n"
    "  --json        one JSON object per file and line; text fields are text, read as below\n"
    "  --json-bytes  the same, but each byte of a text field is the character of the same number\n"
    "                (U+0000 to U+00FF), for scripts that need the exact bytes\n"
    "                Either form also gives the ID3v2 tag as \"id3v2\" (null when the file has none);\n"
    "                its texts are always text, as the tag's own encoding gives them\n"
    "  -h, --help    show this text\n"
    "  --version     show the version\n"
    "\n"
    "Tag text that is valid UTF-8 reads as UTF-8; other bytes are read in the code page named by\n"
    "KESTROFON_TAG_CODEPAGE (any name iconv -l lists, e.g. cp1251, KOI8-R), by default CP1252.\n"
    "\n"
    "Only MPEG audio is reported: a file of another format (FLAC, Ogg Vorbis or Opus, WAV, AIFF,\n"
    "MP4), whatever its name, is named as such on standard error and not walked.\n"
    "\n"
    "Exit status: 0 when every file was read and holds MPEG audio frames; 1 when a file cannot be\n"
    "opened, holds no MPEG audio frame or holds another format (standard error says which; the\n"
    "text report leaves it out, --json still gives its line, with \"format\" naming another\n"
    "format); 2 for a usage error.\n";

// Text shown on a terminal: the bytes read as text (text/TagText.h), with
// control characters other than tab and line end as '?', so tag bytes cannot
// drive the terminal.
std::string Printable(const std::string &bytes)
{
    const std::string text = DecodeTagText(bytes);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
            out += '?';
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            out += '?'; // a C1 control, U+0080 to U+009F
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void AppendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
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

// A JSON string. Text mode: the bytes read as text (text/TagText.h).
// Bytes mode: each byte becomes the character of the same number (Latin-1
// read as Unicode). Either way written as UTF-8, with JSON escapes for the
// controls.
bool g_jsonBytes = false;

std::string JsonString(const std::string &bytes)
{
    const std::string text = g_jsonBytes ? std::string() : DecodeTagText(bytes);
    const std::string &source = g_jsonBytes ? bytes : text;
    std::string out = "\"";
    for (unsigned char c : source) {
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
            } else if (g_jsonBytes) {
                AppendUtf8(out, c);
            } else {
                out += static_cast<char>(c);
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

// The ID3v2 tag's fields: texts as UTF-8 text whatever the form, numbers 0 when absent, and the picture's
// type and size, not its bytes.
std::string Id3v2Object(const std::string &path)
{
    const STrackDescription tag = DescribeId3v2(path, true);
    if (!tag.hasId3v2)
        return "null";
    const bool bytes = g_jsonBytes;
    g_jsonBytes = false; // TagLib has decoded these already: they are text
    std::string out = "{";
    PutText(out, "title", tag.title);
    PutText(out, "artist", tag.artist);
    PutText(out, "album", tag.album);
    PutText(out, "genre", tag.genre);
    PutText(out, "comment", tag.comment);
    PutNumber(out, "track", tag.trackNumber);
    PutNumber(out, "year", tag.year);
    PutKey(out, "picture");
    if (tag.picture.empty()) {
        out += "null";
    } else {
        std::string picture = "{";
        PutText(picture, "mime", tag.pictureMime);
        PutNumber(picture, "bytes", static_cast<long long>(tag.picture.size()));
        out += picture + "}";
    }
    g_jsonBytes = bytes;
    return out + "}";
}

std::string JsonLine(const std::string &path, bool ok, const CMp3File &file, const CTrackInfo &info,
                     bool withId3v2 = true)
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
    PutKey(out, "id3v2");
    out += ok && withId3v2 ? Id3v2Object(path) : "null";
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
        } else if (options && (arg == "--json" || arg == "--json-bytes")) {
            json = true;
            g_jsonBytes = arg == "--json-bytes";
        } else if (options && (arg == "--help" || arg == "-h")) {
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return 0;
        } else if (options && arg == "--version") {
            std::puts("kestrofon-info " KESTROFON_VERSION);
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
    if (const std::string error = ApplyTagCodePageVariable(); !error.empty()) {
        std::fprintf(stderr, "kestrofon-info: %s\n", error.c_str());
        return 2;
    }

    bool failed = false;
    bool written = true;
    bool reported = false;
    for (const std::string &path : paths) {
        // Another format's frames are no MPEG frames: walked as such, its bytes would be read as false ones.
        if (const EAudioContent content = AudioContentOf(path); content != EAudioContent::Unknown) {
            std::fprintf(stderr, "kestrofon-info: %s: %s audio, not MPEG: kestrofon-info reports MPEG audio only\n",
                         Printable(path).c_str(), AudioContentName(content));
            failed = true;
            if (json) {
                CTrackInfo info;
                FillTrackInfo(CMp3File(), false, path, info);
                std::string line = JsonLine(path, true, CMp3File(), info, false);
                line.insert(line.size() - 2, ",\"format\":" + JsonString(AudioContentName(content)));
                written = Write(line) && written;
            }
            continue;
        }
        CMp3File file;
        bool ok = file.Read(path);
        // Fresh fields for each file: the output of one file never depends on the one before.
        CTrackInfo info;
        FillTrackInfo(file, ok, path, info);
        if (!ok) {
            std::string reason = Reason(path);
            std::fprintf(stderr, "kestrofon-info: %s: cannot open: %s\n", Printable(path).c_str(), reason.c_str());
            failed = true;
        } else if (file.m_frameCount == 0) {
            std::fprintf(stderr, "kestrofon-info: %s: no MPEG audio frames found\n", Printable(path).c_str());
            failed = true;
        }
        // Scripts get a line for every file, with "ok" and "frameCount" saying what was found; a
        // reader gets no report of zeros for a file that holds no MPEG audio, only the message.
        if (json) {
            written = Write(JsonLine(path, ok, file, info)) && written;
        } else if (ok && file.m_frameCount > 0) {
            written = Write((reported ? "\n" : "") + TextReport(info)) && written;
            reported = true;
        }
    }
    if (std::fflush(stdout) != 0 || !written || std::ferror(stdout)) {
        std::fprintf(stderr, "kestrofon-info: cannot write the output: %s\n", std::strerror(errno));
        return 1;
    }
    return failed ? 1 : 0;
}
