/*
 * Builds one description of a track from up to two sources: the tag module, which hands texts back
 * through a callback and numbers through a struct, and the ID3v1 block read here straight from the
 * file's end. Both public readers go through the same function and differ only in whether ID3v1
 * fills the gaps. The order matters: ID3v1 is read while the descriptor is still open, the module
 * then consumes the descriptor, its blank fields are emptied, and only then are empty fields
 * filled. The display helpers at the end work on a finished description and read no file.
 */
#include "trackinfo/TrackDescription.h"

#include "trackinfo/GenreNames.h"
#include "trackinfo/Id3v2Module.h"
#include "trackinfo/Id3v2Reader.h"
#include "trackinfo/TagTitle.h"

#include "platform/files/TrackFile.h"
#include "platform/media/AudioFileTypes.h"
#include "text/TagText.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

namespace
{
constexpr std::size_t kId3v1Size = 128;

// A picture bigger than this is no cover a desktop shows; it is not held in memory.
constexpr std::size_t kPictureLimit = 16u << 20;

// Also true for an empty text.
bool Blank(const std::string &text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c == ' ' || c == '\0'; });
}

// An ID3v1 field: its bytes up to the first zero, without the spaces that pad it, decoded as the player
// decodes tag bytes.
std::string Id3v1Text(const unsigned char *field, std::size_t length)
{
    const char *text = reinterpret_cast<const char *>(field);
    std::size_t size = strnlen(text, length);
    while (size > 0 && text[size - 1] == ' ')
        --size;
    return DecodeTagText(std::string_view(text, size));
}

// The ID3v1 fields fill what is still empty in description.
void FillFromId3v1(const unsigned char *tag, STrackDescription &description)
{
    const auto fill = [](std::string &field, const unsigned char *bytes, std::size_t length) {
        if (field.empty())
            field = Id3v1Text(bytes, length);
    };
    fill(description.title, tag + 3, 30);
    fill(description.artist, tag + 33, 30);
    fill(description.album, tag + 63, 30);
    // With a zero at 125 the comment has 28 bytes, 97 to 124, and byte 126 is the track number;
    // otherwise it runs on through byte 126.
    fill(description.comment, tag + 97, tag[125] == 0 ? 28 : 30);
    // A genre byte past the end of the name table, such as 255 for no genre, leaves the field
    // empty.
    if (description.genre.empty() && tag[127] < kGenreCount)
        description.genre = kGenreNames[tag[127]];
    if (description.trackNumber == 0 && tag[125] == 0)
        description.trackNumber = tag[126];
    if (description.year == 0) {
        int year = 0;
        // Stops at the first byte that is no digit: "1998" gives 1998, "98" and a zero byte give
        // 98, and four spaces give 0, which means no year.
        for (int i = 93; i < 97 && tag[i] >= '0' && tag[i] <= '9'; ++i)
            year = year * 10 + (tag[i] - '0');
        description.year = year;
    }
}

// Reads the ID3v1 tag at the end of the open file; false when it has none.
bool ReadId3v1(int fd, unsigned char (&tag)[kId3v1Size])
{
    struct stat info {
    };
    // A file shorter than the tag would make the read offset below negative.
    if (::fstat(fd, &info) != 0 || info.st_size < static_cast<off_t>(kId3v1Size))
        return false;
    std::size_t got = 0;
    while (got < kId3v1Size) {
        // pread leaves the descriptor's offset alone, so the module later finds it unmoved by this
        // read. A short read continues where it stopped: after 100 bytes the next call asks for
        // the last 28.
        const ssize_t n = ::pread(fd, tag + got, kId3v1Size - got, info.st_size - kId3v1Size + got);
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return std::memcmp(tag, "TAG", 3) == 0;
}

// What the module's opaque context pointer leads to during one describe call: the description to
// fill, and a flag that carries an allocation failure back past the module.
struct SSink {
    STrackDescription *description;
    bool failed = false;
};

// The module's put callback. It picks the string for the field number and copies the bytes into
// it, since they are gone after the call. An unknown number is ignored, and a field given twice
// keeps its last value.
extern "C" void PutField(void *context, int field, const char *bytes, std::size_t size)
{
    auto &sink = *static_cast<SSink *>(context);
    STrackDescription &d = *sink.description;
    std::string *target = field == kId3v2Title         ? &d.title
                          : field == kId3v2Artist      ? &d.artist
                          : field == kId3v2Album       ? &d.album
                          : field == kId3v2Genre       ? &d.genre
                          : field == kId3v2Comment     ? &d.comment
                          : field == kId3v2PictureMime ? &d.pictureMime
                          : field == kId3v2Picture     ? &d.picture
                          : field == kId3v2Codec       ? &d.properties.codec
                          : field == kId3v2TagKind     ? &d.tagKind
                                                       : nullptr;
    if (target == nullptr)
        return;
    try {
        target->assign(bytes, size);
    } catch (const std::bad_alloc &) {
        sink.failed = true; // the module is C to us: nothing may be thrown through it
    }
}

// Looked up on the first call and kept for the life of the process, a null result included.
// Initialisation of a local static is thread-safe, so concurrent first calls do one lookup.
Id3v2Describer *Describer()
{
    static Id3v2Describer *const describer = reinterpret_cast<Id3v2Describer *>(Id3v2ModuleEntry(kId3v2DescribeSymbol));
    return describer;
}

// Keeps "no gain stated" apart from a stated gain of 0 dB: the first gives an empty optional, the
// second a value.
std::optional<SReplayGainValue> Gain(const SId3v2Gain &gain)
{
    if (gain.present == 0)
        return std::nullopt;
    return SReplayGainValue{gain.gainDb, gain.peak};
}

// The module's reader for what the file holds.
int ContentCode(EAudioContent content)
{
    switch (content) {
    case EAudioContent::Flac:
        return kContentFlac;
    case EAudioContent::OggVorbis:
        return kContentOggVorbis;
    case EAudioContent::OggOpus:
        return kContentOggOpus;
    case EAudioContent::OggOther:
        return kContentOggOther;
    case EAudioContent::Wav:
        return kContentWav;
    case EAudioContent::Aiff:
        return kContentAiff;
    case EAudioContent::Mp4:
        return kContentMp4;
    // Listed instead of a default label, so that a compiler can warn when a new content kind is
    // not handled here.
    case EAudioContent::Unknown:
        break;
    }
    return kContentMpeg;
}

// The tags of path; for an MPEG file, the ID3v1 tag fills what ID3v2 leaves empty when asked to.
STrackDescription Describe(const std::string &path, bool withPicture, bool fillFromId3v1)
{
    // Returned with its defaults, readable false among them, when the file cannot be opened.
    STrackDescription description;
    const int fd = OpenTrackFile(path);
    if (fd < 0)
        return description;
    const EAudioContent content = AudioContentOfFile(fd);
    description.readable = true;
    description.format = AudioContentName(content);
    unsigned char id3v1[kId3v1Size];
    // Only MPEG files carry ID3v1 tags; the last 128 bytes of another format are its own.
    const bool hasId3v1 = content == EAudioContent::Unknown && ReadId3v1(fd, id3v1);

    // Without the module the description still gets its format and, if asked for, its ID3v1
    // fields; fd must then be closed in the other branch.
    if (Id3v2Describer *describe = Describer(); describe != nullptr) {
        SSink sink{&description};
        SId3v2Description fields;
        fields.context = &sink;
        fields.put = PutField;
        fields.withPicture = withPicture ? 1 : 0;
        fields.pictureLimit = kPictureLimit;
        fields.content = ContentCode(content);
        describe(fd, &fields); // closes fd
        // Thrown only now, when the module has returned and closed fd, so the exception neither
        // crosses it nor leaks the descriptor.
        if (sink.failed)
            throw std::bad_alloc();
        description.hasId3v2 = fields.hasId3v2 != 0;
        // Negative numbers become 0, which stands for "none" in the description, so a year of -1
        // can still be filled from ID3v1. The length is copied as it is, because there -1 means
        // not known.
        description.trackNumber = std::max(fields.trackNumber, 0);
        description.year = std::max(fields.year, 0);
        description.lengthMs = fields.lengthMs;
        description.properties.sampleRate = std::max(fields.sampleRate, 0);
        description.properties.channels = std::max(fields.channels, 0);
        description.properties.bitsPerSample = std::max(fields.bitsPerSample, 0);
        description.properties.bitrateKbps = std::max(fields.bitrateKbps, 0);
        description.gain.track = Gain(fields.trackGain);
        description.gain.album = Gain(fields.albumGain);
        // A field of blanks says nothing; the ID3v1 tag may say more.
        for (std::string *text :
             {&description.title, &description.artist, &description.album, &description.genre, &description.comment})
            if (Blank(*text))
                text->clear();
        // A picture type without picture bytes is dropped, so a type that is set comes with a
        // picture.
        if (description.picture.empty())
            description.pictureMime.clear();
    } else {
        ::close(fd);
    }
    // id3v1 holds a tag only when hasId3v1 is true. This must follow the blank check above,
    // because only empty fields are filled.
    if (hasId3v1 && fillFromId3v1)
        FillFromId3v1(id3v1, description);
    // Reported even when the tag's fields were not used.
    description.hasId3v1 = hasId3v1;
    return description;
}
} // namespace

STrackDescription DescribeTrack(const std::string &path, bool withPicture)
{
    return Describe(path, withPicture, true);
}

STrackDescription DescribeId3v2(const std::string &path, bool withPicture)
{
    return Describe(path, withPicture, false);
}

std::string TrackTitle(const STrackDescription &description, const std::string &path)
{
    return description.title.empty() ? FileTitle(path) : description.title;
}

std::string EntryText(const STrackDescription &description, const std::string &path)
{
    if (description.title.empty())
        return FileTitle(path);
    if (description.artist.empty())
        return description.title;
    return description.artist + " - " + description.title;
}
