/*
 * Recognises audio files in two independent ways: by the name's extension and by the marks in the
 * first bytes. The name tests, dialog filters and MIME list are all built from the one table in
 * AudioFileTypes, so a new row reaches each of them. For content, AudioContentOf opens the path,
 * AudioContentOfFile reads the head and steps over a leading ID3v2 tag, and SniffAudioContent
 * compares the marks. An unreadable file and an unrecognised one both end as Unknown.
 */
#include "platform/media/AudioFileTypes.h"

#include "platform/files/TrackFile.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace
{
// ASCII only and independent of the locale; the bytes of a UTF-8 letter pass through unchanged.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// The length is tested before the bytes are compared, so a mark reaching past the data is simply
// not found. Marks are measured with strlen() and therefore cannot contain a NUL.
bool At(const unsigned char *head, std::size_t size, std::size_t offset, const char *mark)
{
    const std::size_t length = std::strlen(mark);
    return offset + length <= size && std::memcmp(head + offset, mark, length) == 0;
}

// The first packet of an Ogg stream starts after its page's header and segment table.
EAudioContent SniffOgg(const unsigned char *head, std::size_t size)
{
    if (size < 27)
        return EAudioContent::OggOther;
    // Byte 26 counts the entries of the segment table, one byte each, and the size test above
    // keeps it in range. With one entry the packet starts at 28, and "OpusHead" then needs 36
    // bytes. A long table pushes the mark out of a 64-byte head, which gives OggOther.
    const std::size_t packet = 27 + head[26];
    if (At(head, size, packet, "\x01vorbis"))
        return EAudioContent::OggVorbis;
    if (At(head, size, packet, "OpusHead"))
        return EAudioContent::OggOpus;
    return EAudioContent::OggOther;
}
} // namespace

const std::vector<SAudioFileType> &AudioFileTypes()
{
    // Built on the first call, which C++ makes safe between threads, and kept until the program
    // ends, so callers may hold the reference.
    static const std::vector<SAudioFileType> types = {
        {"MP3", {"mp3"}, {"audio/mpeg", "audio/x-mp3", "audio/mp3"}},
        {"FLAC", {"flac"}, {"audio/flac", "audio/x-flac"}},
        {"Ogg Vorbis", {"ogg", "oga"}, {"audio/x-vorbis+ogg", "audio/ogg", "audio/x-vorbis"}},
        {"Opus", {"opus"}, {"audio/x-opus+ogg"}},
        {"WAV", {"wav"}, {"audio/x-wav", "audio/wav", "audio/vnd.wave"}},
        {"AIFF", {"aif", "aiff"}, {"audio/x-aiff"}},
        // .mp4 too: music is sold and ripped as either; a video's sound plays as well.
        {"AAC", {"m4a", "mp4"}, {"audio/mp4", "audio/x-m4a", "audio/m4a"}},
    };
    return types;
}

bool IsAudioFileName(std::string_view path)
{
    // The folder part goes first, so that a dot in it does not count: "/a.mp3/song" has no
    // extension.
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    // Only the part after the last dot counts: "mix.mp3.txt" is tested as "txt", and "song."
    // leaves an empty extension that matches nothing.
    const std::string_view extension = name.substr(dot + 1);
    for (const SAudioFileType &type : AudioFileTypes())
        for (const char *known : type.extensions)
            if (EqualNoCase(extension, known))
                return true;
    return false;
}

namespace
{
void AppendPatterns(const SAudioFileType &type, std::string &patterns)
{
    // Adds to what the string already holds, with a space before each pattern but the first.
    // AudioFilePatterns relies on this to run all types together, while AudioFileFilters starts an
    // empty string for each type.
    for (const char *extension : type.extensions)
        patterns += (patterns.empty() ? "*." : " *.") + std::string(extension);
}
} // namespace

std::string AudioFilePatterns()
{
    std::string patterns;
    for (const SAudioFileType &type : AudioFileTypes())
        AppendPatterns(type, patterns);
    return patterns;
}

std::vector<std::string> AudioFileFilters()
{
    std::vector<std::string> filters{"Audio files (" + AudioFilePatterns() + ")"};
    for (const SAudioFileType &type : AudioFileTypes()) {
        std::string patterns;
        AppendPatterns(type, patterns);
        filters.push_back(std::string(type.name) + " files (" + patterns + ")");
    }
    return filters;
}

std::vector<std::string> AudioMimeTypes()
{
    std::vector<std::string> types;
    for (const SAudioFileType &type : AudioFileTypes())
        types.insert(types.end(), type.mimeTypes.begin(), type.mimeTypes.end());
    types.insert(types.end(), std::begin(kPlaylistMimeTypes), std::end(kPlaylistMimeTypes));
    return types;
}

EAudioContent SniffAudioContent(const unsigned char *head, std::size_t size)
{
    if (At(head, size, 0, "fLaC"))
        return EAudioContent::Flac;
    if (At(head, size, 0, "OggS"))
        return SniffOgg(head, size);
    // Bytes 4 to 7 hold the chunk's length, which is why the form's name is looked for at 8.
    if ((At(head, size, 0, "RIFF") || At(head, size, 0, "RF64")) && At(head, size, 8, "WAVE"))
        return EAudioContent::Wav;
    if (At(head, size, 0, "FORM") && (At(head, size, 8, "AIFF") || At(head, size, 8, "AIFC")))
        return EAudioContent::Aiff;
    // An MP4 file opens with a box whose first four bytes are its size; the box type follows them.
    if (At(head, size, 4, "ftyp"))
        return EAudioContent::Mp4;
    return EAudioContent::Unknown;
}

EAudioContent AudioContentOf(const std::string &path)
{
    const int fd = OpenTrackFile(path);
    if (fd < 0)
        return EAudioContent::Unknown;
    const EAudioContent content = AudioContentOfFile(fd);
    ::close(fd);
    return content;
}

EAudioContent AudioContentOfFile(int fd)
{
    unsigned char head[64];
    ssize_t got = ::pread(fd, head, sizeof head, 0);
    // Any format may follow an ID3v2 tag (a tagger's habit): its size is in its header.
    if (got >= 10 && std::memcmp(head, "ID3", 3) == 0 && ((head[6] | head[7] | head[8] | head[9]) & 0x80) == 0) {
        // Each size byte carries 7 bits, and the condition above refuses any with the top bit set.
        // Size bytes 0, 0, 2, 1 mean 2 * 128 + 1 = 257; with the 10-byte header the content starts
        // at 267, or at 277 when the flag announces a 10-byte footer.
        const off_t tag = 10 + (off_t(head[6]) << 21 | off_t(head[7]) << 14 | off_t(head[8]) << 7 | off_t(head[9])) +
                          ((head[5] & 0x10) ? 10 : 0);
        // Replaces the head with the bytes after the tag. Only one tag is skipped, and a tag
        // reaching the end of the file leaves nothing to read, hence Unknown.
        got = ::pread(fd, head, sizeof head, tag);
    }
    return got > 0 ? SniffAudioContent(head, static_cast<std::size_t>(got)) : EAudioContent::Unknown;
}

const char *AudioContentName(EAudioContent content)
{
    switch (content) {
    case EAudioContent::Flac:
        return "FLAC";
    case EAudioContent::OggVorbis:
        return "Ogg Vorbis";
    case EAudioContent::OggOpus:
        return "Ogg Opus";
    case EAudioContent::OggOther:
        return "Ogg";
    case EAudioContent::Wav:
        return "WAV";
    case EAudioContent::Aiff:
        return "AIFF";
    case EAudioContent::Mp4:
        return "MP4";
    case EAudioContent::Unknown:
        break;
    }
    return "";
}
