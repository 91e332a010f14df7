// The module behind Id3v2Reader.h.
#include "trackinfo/Id3v2Reader.h"

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfilestream.h>
#include <taglib/tiostream.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>
#include <type_traits>
#include <unistd.h>

namespace
{
// The largest frame read by default: a picture bigger than the track description's limit is never shown.
constexpr unsigned long long kFrameLimit = 16u << 20;

unsigned long long Syncsafe(const TagLib::ByteVector &bytes, unsigned at)
{
    return (bytes[at] & 0x7Full) << 21 | (bytes[at + 1] & 0x7Full) << 14 | (bytes[at + 2] & 0x7Full) << 7 |
           (bytes[at + 3] & 0x7Full);
}

unsigned long long BigEndian(const TagLib::ByteVector &bytes, unsigned at, unsigned count)
{
    unsigned long long value = 0;
    for (unsigned i = 0; i < count; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// TagLib looks for the first MPEG frame (and for a tag before it) by reading on until it finds one, so a big
// file with no audio in it (4 GB of zeros, a video) would be read to its end. The stream it is given reads
// only so many bytes in all: the ID3v2 tag that its header announces, and a few hundred kilobytes more for
// the first frames and the tags at the end. Past that it reads as the end of the file.
//
// TagLib also reads the whole ID3v2 tag into memory, and copies its frames, before any frame's size can be
// looked at: a 200 MB picture cost half a gigabyte only to be refused. So the frames' headers are walked
// here first, and a tag holding a frame bigger than the limit is shown to TagLib rebuilt without it, from
// memory; the rest of the file follows the rebuilt tag, shifted by what was left out.
class CBoundedStream : public TagLib::IOStream
{
  public:
    CBoundedStream(int fd, unsigned long long frameLimit = kFrameLimit) : m_file(fd, true)
    {
        if (!m_file.isOpen())
            return;
        const TagLib::ByteVector header = m_file.readBlock(10);
        m_file.seek(0);
        m_left = kBeyondTheTag;
        if (header.size() == 10 && header.startsWith("ID3")) {
            m_left += 10 + Syncsafe(header, 6);
            LeaveOutLargeFrames(header, frameLimit);
        }
    }
    // Lets more be read: formats other than MPEG are read by their structure, not searched.
    void Allow(unsigned long long more) { m_left += more; }
    TagLib::FileName name() const override { return m_file.name(); }
    TagLib::ByteVector readBlock(unsigned long length) override
    {
        unsigned long granted = static_cast<unsigned long>(std::min<unsigned long long>(length, m_left));
        m_left -= granted;
        TagLib::ByteVector block;
        const long long tagSize = m_tag.size();
        if (m_pos < tagSize && granted > 0) {
            const unsigned long fromTag = std::min<unsigned long>(granted, static_cast<unsigned long>(tagSize - m_pos));
            block = m_tag.mid(static_cast<unsigned>(m_pos), static_cast<unsigned>(fromTag));
            granted -= fromTag;
            m_pos += fromTag;
        }
        if (granted > 0) {
            m_file.seek(static_cast<long>(m_pos - tagSize + m_tagEnd));
            const TagLib::ByteVector rest = m_file.readBlock(granted);
            m_pos += rest.size();
            block.append(rest);
        }
        return block;
    }
    void writeBlock(const TagLib::ByteVector &) override {}
    void insert(const TagLib::ByteVector &, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return m_file.isOpen(); }
    void seek(long offset, Position p) override
    {
        const long long from = p == Beginning ? 0 : p == Current ? m_pos : length();
        m_pos = std::max(0ll, from + offset);
    }
    void clear() override { m_file.clear(); }
    long tell() const override { return static_cast<long>(m_pos); }
    long length() override { return static_cast<long>(m_tag.size() + m_file.length() - m_tagEnd); }
    void truncate(long) override {}

  private:
    // Rebuilds the tag without its frames bigger than limit, when it has any and its frames can be walked as
    // stored (not a tag unsynchronised as a whole, whose headers are encoded too; not one whose frames run
    // past its end). Otherwise TagLib reads the file as it is.
    void LeaveOutLargeFrames(const TagLib::ByteVector &header, unsigned long long limit)
    {
        const int major = header[3];
        const unsigned char flags = static_cast<unsigned char>(header[5]);
        const unsigned long long size = Syncsafe(header, 6);
        if (major < 2 || major > 4 || (flags & 0x80) != 0 || size <= limit)
            return;
        if (major == 2 && (flags & 0x40) != 0)
            return; // compressed
        const unsigned long long end = 10 + size;
        unsigned long long at = 10;
        TagLib::ByteVector kept;
        if ((flags & 0x40) != 0) { // an extended header, kept as it is
            m_file.seek(10);
            const TagLib::ByteVector sizeBytes = m_file.readBlock(4);
            if (sizeBytes.size() < 4)
                return;
            const unsigned long long extended = major == 3 ? 4 + BigEndian(sizeBytes, 0, 4) : Syncsafe(sizeBytes, 0);
            if (extended < 4 || extended > 1024 || at + extended > end)
                return;
            m_file.seek(10);
            kept.append(m_file.readBlock(static_cast<unsigned long>(extended)));
            at += extended;
        }
        const unsigned headerSize = major == 2 ? 6 : 10;
        bool leftOut = false;
        while (at + headerSize <= end) {
            m_file.seek(static_cast<long>(at));
            const TagLib::ByteVector frameHeader = m_file.readBlock(headerSize);
            if (frameHeader.size() < headerSize || frameHeader[0] == 0)
                break; // the padding, or the file ends
            if (major == 4 && ((frameHeader[4] | frameHeader[5] | frameHeader[6] | frameHeader[7]) & 0x80) != 0)
                return; // a size not written syncsafe: TagLib's own guess is better
            const unsigned long long frameSize = major == 2   ? BigEndian(frameHeader, 3, 3)
                                                 : major == 3 ? BigEndian(frameHeader, 4, 4)
                                                              : Syncsafe(frameHeader, 4);
            if (at + headerSize + frameSize > end)
                return;
            if (frameSize > limit) {
                leftOut = true;
            } else {
                kept.append(frameHeader);
                kept.append(m_file.readBlock(static_cast<unsigned long>(frameSize)));
            }
            at += headerSize + frameSize;
        }
        m_file.seek(0);
        if (!leftOut)
            return;
        // The same header without the footer (the tag now ends where its frames do), its size the kept frames'.
        TagLib::ByteVector rebuilt = header.mid(0, 6);
        rebuilt[5] = static_cast<char>(flags & ~0x10);
        const unsigned long long keptSize = kept.size();
        for (int shift = 21; shift >= 0; shift -= 7)
            rebuilt.append(static_cast<char>((keptSize >> shift) & 0x7F));
        rebuilt.append(kept);
        m_tag = rebuilt;
        m_tagEnd = end + (major == 4 && (flags & 0x10) != 0 ? 10 : 0);
        m_left = kBeyondTheTag + m_tag.size();
    }

    static constexpr unsigned long long kBeyondTheTag = 512 * 1024;
    TagLib::FileStream m_file; // owns the descriptor
    unsigned long long m_left = 0;
    TagLib::ByteVector m_tag; // the rebuilt tag, shown in place of the file's first m_tagEnd bytes
    unsigned long long m_tagEnd = 0;
    long long m_pos = 0; // in the stream as TagLib sees it
};
} // namespace

extern "C" __attribute__((visibility("default"))) std::size_t KestrofonId3v2TitleFd(int fd, char *buffer,
                                                                                    std::size_t size)
{
    static_assert(std::is_same_v<decltype(KestrofonId3v2TitleFd), Id3v2TitleReader>);
    if (size > 0)
        buffer[0] = '\0';
    try {
        // Read-only: the player never writes a tag. The stream owns the descriptor from here on.
        CBoundedStream stream(fd);
        if (!stream.isOpen()) {
            ::close(fd);
            return 0;
        }
        TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (!file.isValid() || !file.hasID3v2Tag())
            return 0;
        const TagLib::ID3v2::Tag *tag = file.ID3v2Tag();
        const std::string title = tag ? tag->title().to8Bit(true) : std::string();
        if (size > 0) {
            const std::size_t copied = std::min(title.size(), size - 1);
            std::memcpy(buffer, title.data(), copied);
            buffer[copied] = '\0';
        }
        return title.size();
    } catch (const std::exception &) {
        return 0; // out of memory while reading: no title
    }
}

namespace
{
void PutText(SId3v2Description &out, int field, const TagLib::String &text)
{
    if (text.isEmpty())
        return;
    const std::string bytes = text.to8Bit(true);
    out.put(out.context, field, bytes.data(), bytes.size());
}

// The front cover when the tag has one, else its first picture.
const TagLib::ID3v2::AttachedPictureFrame *Picture(const TagLib::ID3v2::Tag &tag)
{
    const TagLib::ID3v2::AttachedPictureFrame *first = nullptr;
    const auto &map = tag.frameListMap();
    const auto frames = map.find("APIC");
    if (frames == map.end())
        return nullptr;
    for (const TagLib::ID3v2::Frame *frame : frames->second) {
        const auto *picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame *>(frame);
        if (picture == nullptr || picture->picture().isEmpty())
            continue;
        if (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)
            return picture;
        if (first == nullptr)
            first = picture;
    }
    return first;
}
} // namespace

namespace
{
// What a file of another format than MPEG may take to be described: its tags and pictures (a picture over
// the limit is read and passed over; base64 in an Ogg comment makes it a third larger), never its audio.
constexpr unsigned long long kStructureBudget = 48ull << 20;

// A gain or peak as the tags write them: a number, then anything ("-6.50 dB"); none when out of all reason.
bool ParseNumber(const TagLib::String &text, double &value)
{
    const std::string bytes = text.to8Bit(true);
    std::size_t start = bytes.find_first_not_of(' ');
    if (start == std::string::npos)
        return false;
    if (bytes[start] == '+')
        ++start;
    const auto result = std::from_chars(bytes.data() + start, bytes.data() + bytes.size(), value);
    return result.ec == std::errc() && std::isfinite(value) && std::abs(value) <= 100.0;
}

void SetGain(SId3v2Gain &gain, const TagLib::String &gainText, const TagLib::String &peakText)
{
    double value = 0.0;
    if (!ParseNumber(gainText, value))
        return;
    gain.present = 1;
    gain.gainDb = value;
    double peak = 0.0;
    if (ParseNumber(peakText, peak) && peak > 0.0)
        gain.peak = peak;
}

// An Opus gain: Q7.8 dB towards -23 LUFS, on top of the header's output gain. ReplayGain aims at 89 dB,
// some -18 LUFS: 5 dB louder.
void SetR128Gain(SId3v2Gain &gain, const TagLib::String &text)
{
    const std::string bytes = text.to8Bit(true);
    int value = 0;
    const char *end = bytes.data() + bytes.size();
    const auto result = std::from_chars(bytes.data() + (bytes.size() > 0 && bytes[0] == '+' ? 1 : 0), end, value);
    if (result.ec != std::errc() || result.ptr != end || value < -32768 || value > 32767)
        return;
    gain.present = 1;
    gain.gainDb = value / 256.0 + 5.0;
}

TagLib::String First(const TagLib::Ogg::FieldListMap &fields, const char *key)
{
    const auto found = fields.find(key);
    return found == fields.end() || found->second.isEmpty() ? TagLib::String() : found->second.front();
}

void ReadXiphGains(const TagLib::Ogg::XiphComment &comment, SId3v2Description &out)
{
    const TagLib::Ogg::FieldListMap &fields = comment.fieldListMap(); // keys in upper case
    SetGain(out.trackGain, First(fields, "REPLAYGAIN_TRACK_GAIN"), First(fields, "REPLAYGAIN_TRACK_PEAK"));
    SetGain(out.albumGain, First(fields, "REPLAYGAIN_ALBUM_GAIN"), First(fields, "REPLAYGAIN_ALBUM_PEAK"));
}

void ReadOpusGains(const TagLib::Ogg::XiphComment &comment, SId3v2Description &out)
{
    const TagLib::Ogg::FieldListMap &fields = comment.fieldListMap();
    SetR128Gain(out.trackGain, First(fields, "R128_TRACK_GAIN"));
    SetR128Gain(out.albumGain, First(fields, "R128_ALBUM_GAIN"));
}

void ReadMp4Gains(const TagLib::MP4::Tag &tag, SId3v2Description &out)
{
    const auto text = [&tag](const char *name) {
        const TagLib::String key = TagLib::String("----:com.apple.iTunes:") + name;
        const TagLib::StringList list = tag.contains(key) ? tag.item(key).toStringList() : TagLib::StringList();
        return list.isEmpty() ? TagLib::String() : list.front();
    };
    SetGain(out.trackGain, text("replaygain_track_gain"), text("replaygain_track_peak"));
    SetGain(out.albumGain, text("replaygain_album_gain"), text("replaygain_album_peak"));
}

// TXXX frames by their description, in any letter case (taggers write both).
void ReadId3v2Gains(const TagLib::ID3v2::Tag &tag, SId3v2Description &out)
{
    const auto text = [&tag](const char *name) {
        for (const TagLib::ID3v2::Frame *frame : tag.frameList("TXXX")) {
            const auto *user = dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame *>(frame);
            const TagLib::StringList fields = user ? user->fieldList() : TagLib::StringList(); // description, value
            if (fields.size() > 1 && fields[0].upper() == TagLib::String(name).upper())
                return fields[1];
        }
        return TagLib::String();
    };
    SetGain(out.trackGain, text("replaygain_track_gain"), text("replaygain_track_peak"));
    SetGain(out.albumGain, text("replaygain_album_gain"), text("replaygain_album_peak"));
}

void PutPicture(SId3v2Description &out, const TagLib::String &mime, const TagLib::ByteVector &bytes)
{
    if (bytes.isEmpty() || bytes.size() > out.pictureLimit)
        return;
    PutText(out, kId3v2PictureMime, mime);
    out.put(out.context, kId3v2Picture, bytes.data(), bytes.size());
}

// The front cover among FLAC pictures (a FLAC file's blocks, an Ogg comment's METADATA_BLOCK_PICTURE), else
// the first.
void PutFlacPicture(SId3v2Description &out, const TagLib::List<TagLib::FLAC::Picture *> &pictures)
{
    const TagLib::FLAC::Picture *chosen = nullptr;
    for (const TagLib::FLAC::Picture *picture : pictures) {
        if (picture == nullptr || picture->data().isEmpty())
            continue;
        if (picture->type() == TagLib::FLAC::Picture::FrontCover) {
            chosen = picture;
            break;
        }
        if (chosen == nullptr)
            chosen = picture;
    }
    if (chosen != nullptr)
        PutPicture(out, chosen->mimeType(), chosen->data());
}

void PutId3v2Picture(SId3v2Description &out, const TagLib::ID3v2::Tag &tag)
{
    if (const auto *picture = Picture(tag))
        PutPicture(out, picture->mimeType(), picture->picture());
}

void PutMp4Picture(SId3v2Description &out, const TagLib::MP4::Tag &tag)
{
    if (!tag.contains("covr"))
        return;
    const TagLib::MP4::CoverArtList covers = tag.item("covr").toCoverArtList();
    for (const TagLib::MP4::CoverArt &cover : covers) {
        const char *mime = cover.format() == TagLib::MP4::CoverArt::PNG    ? "image/png"
                           : cover.format() == TagLib::MP4::CoverArt::JPEG ? "image/jpeg"
                           : cover.format() == TagLib::MP4::CoverArt::GIF  ? "image/gif"
                           : cover.format() == TagLib::MP4::CoverArt::BMP  ? "image/bmp"
                                                                           : "";
        if (!cover.data().isEmpty()) {
            PutPicture(out, mime, cover.data());
            return;
        }
    }
}

void PutTag(SId3v2Description &out, const TagLib::Tag *tag, const char *kind)
{
    if (tag == nullptr || tag->isEmpty())
        return;
    PutText(out, kId3v2TagKind, kind);
    PutText(out, kId3v2Title, tag->title());
    PutText(out, kId3v2Artist, tag->artist());
    PutText(out, kId3v2Album, tag->album());
    PutText(out, kId3v2Genre, tag->genre());
    PutText(out, kId3v2Comment, tag->comment());
    out.trackNumber = static_cast<int>(std::min(tag->track(), 99999u));
    out.year = static_cast<int>(std::min(tag->year(), 99999u));
}

void PutProperties(SId3v2Description &out, const TagLib::AudioProperties *properties, const char *codec,
                   int bitsPerSample)
{
    if (properties == nullptr)
        return;
    if (properties->lengthInMilliseconds() > 0)
        out.lengthMs = properties->lengthInMilliseconds();
    out.sampleRate = std::max(properties->sampleRate(), 0);
    out.channels = std::max(properties->channels(), 0);
    out.bitrateKbps = std::max(properties->bitrate(), 0);
    out.bitsPerSample = std::max(bitsPerSample, 0);
    PutText(out, kId3v2Codec, codec);
}

// Each format by its own reader. Returns 1 when the file reads as that format.
int DescribeFlac(TagLib::IOStream &stream, SId3v2Description &out)
{
    TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), true, TagLib::AudioProperties::Average);
    if (!file.isValid())
        return 0;
    const TagLib::FLAC::Properties *properties = file.audioProperties();
    PutProperties(out, properties, "FLAC", properties ? properties->bitsPerSample() : 0);
    if (file.hasXiphComment()) {
        PutTag(out, file.xiphComment(), "Vorbis comment");
        ReadXiphGains(*file.xiphComment(), out);
    } else {
        PutTag(out, file.tag(), file.hasID3v2Tag() ? "ID3v2" : "ID3v1");
    }
    if (out.withPicture != 0)
        PutFlacPicture(out, file.pictureList());
    return 1;
}

template <typename TFile>
int DescribeOgg(TagLib::IOStream &stream, SId3v2Description &out, const char *codec, bool opus)
{
    TFile file(&stream, true, TagLib::AudioProperties::Average);
    if (!file.isValid())
        return 0;
    PutProperties(out, file.audioProperties(), codec, 0);
    if (TagLib::Ogg::XiphComment *comment = file.tag()) {
        PutTag(out, comment, "Vorbis comment");
        if (opus)
            ReadOpusGains(*comment, out);
        else
            ReadXiphGains(*comment, out);
        if (out.withPicture != 0)
            PutFlacPicture(out, comment->pictureList());
    }
    return 1;
}

int DescribeOggFlac(TagLib::IOStream &stream, SId3v2Description &out)
{
    TagLib::Ogg::FLAC::File file(&stream, true, TagLib::AudioProperties::Average);
    if (!file.isValid())
        return 0;
    const TagLib::FLAC::Properties *properties = file.audioProperties();
    PutProperties(out, properties, "FLAC", properties ? properties->bitsPerSample() : 0);
    if (TagLib::Ogg::XiphComment *comment = file.tag()) {
        PutTag(out, comment, "Vorbis comment");
        ReadXiphGains(*comment, out);
        if (out.withPicture != 0)
            PutFlacPicture(out, comment->pictureList());
    }
    return 1;
}

// WAV and AIFF: an ID3v2 chunk where there is one (the taggers' choice), else WAV's INFO list.
int DescribeWav(TagLib::IOStream &stream, SId3v2Description &out)
{
    TagLib::RIFF::WAV::File file(&stream, true, TagLib::AudioProperties::Average);
    if (!file.isValid())
        return 0;
    const TagLib::RIFF::WAV::Properties *properties = file.audioProperties();
    const int format = properties ? properties->format() : 0;
    PutProperties(out, properties,
                  format == 1   ? "PCM"
                  : format == 3 ? "IEEE float"
                                : "WAV",
                  properties ? properties->bitsPerSample() : 0);
    if (file.hasID3v2Tag()) {
        out.hasId3v2 = 1;
        PutTag(out, file.ID3v2Tag(), "ID3v2");
        ReadId3v2Gains(*file.ID3v2Tag(), out);
        if (out.withPicture != 0)
            PutId3v2Picture(out, *file.ID3v2Tag());
    } else if (file.hasInfoTag()) {
        PutTag(out, file.InfoTag(), "RIFF INFO");
    }
    return 1;
}

int DescribeAiff(TagLib::IOStream &stream, SId3v2Description &out)
{
    TagLib::RIFF::AIFF::File file(&stream, true, TagLib::AudioProperties::Average);
    if (!file.isValid())
        return 0;
    const TagLib::RIFF::AIFF::Properties *properties = file.audioProperties();
    const bool compressed = properties != nullptr && properties->isAiffC() && properties->compressionType() != "NONE" &&
                            properties->compressionType() != "twos";
    PutProperties(out, properties, compressed ? "AIFF-C" : "PCM", properties ? properties->bitsPerSample() : 0);
    if (file.hasID3v2Tag()) {
        out.hasId3v2 = 1;
        PutTag(out, file.tag(), "ID3v2");
        ReadId3v2Gains(*file.tag(), out);
        if (out.withPicture != 0)
            PutId3v2Picture(out, *file.tag());
    }
    return 1;
}

int DescribeMp4(TagLib::IOStream &stream, SId3v2Description &out)
{
    TagLib::MP4::File file(&stream, true, TagLib::AudioProperties::Average);
    if (!file.isValid())
        return 0;
    const TagLib::MP4::Properties *properties = file.audioProperties();
    const bool alac = properties != nullptr && properties->codec() == TagLib::MP4::Properties::ALAC;
    const bool aac = properties != nullptr && properties->codec() == TagLib::MP4::Properties::AAC;
    PutProperties(out, properties, alac ? "ALAC" : aac ? "AAC" : "MP4", properties ? properties->bitsPerSample() : 0);
    if (aac)
        out.bitsPerSample = 0; // a lossy coding's "bits" are the container's 16, not the audio's
    if (const TagLib::MP4::Tag *tag = file.tag()) {
        PutTag(out, tag, "MP4");
        ReadMp4Gains(*tag, out);
        if (out.withPicture != 0)
            PutMp4Picture(out, *tag);
    }
    return 1;
}

int DescribeMpeg(TagLib::IOStream &stream, SId3v2Description &out)
{
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), true, TagLib::AudioProperties::Average);
    if (!file.isValid())
        return 0;
    if (const TagLib::AudioProperties *properties = file.audioProperties();
        properties != nullptr && properties->lengthInMilliseconds() > 0)
        out.lengthMs = properties->lengthInMilliseconds();
    const TagLib::ID3v2::Tag *tag = file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr;
    if (tag == nullptr)
        return 1;
    out.hasId3v2 = 1;
    PutText(out, kId3v2Title, tag->title());
    PutText(out, kId3v2Artist, tag->artist());
    PutText(out, kId3v2Album, tag->album());
    PutText(out, kId3v2Genre, tag->genre());
    PutText(out, kId3v2Comment, tag->comment());
    out.trackNumber = static_cast<int>(std::min(tag->track(), 99999u));
    out.year = static_cast<int>(std::min(tag->year(), 99999u));
    if (out.withPicture != 0) {
        if (const auto *picture = Picture(*tag); picture != nullptr && picture->picture().size() <= out.pictureLimit) {
            PutText(out, kId3v2PictureMime, picture->mimeType());
            out.put(out.context, kId3v2Picture, picture->picture().data(), picture->picture().size());
        }
    }
    return 1;
}
} // namespace

extern "C" __attribute__((visibility("default"))) int KestrofonId3v2DescribeFd(int fd, SId3v2Description *out)
{
    static_assert(std::is_same_v<decltype(KestrofonId3v2DescribeFd), Id3v2Describer>);
    try {
        // No frame over the picture limit is read (a text is never that long).
        CBoundedStream stream(fd, out->withPicture != 0 && out->pictureLimit > 0 ? out->pictureLimit : kFrameLimit);
        if (!stream.isOpen()) {
            ::close(fd);
            return 0;
        }
        if (out->content != kContentMpeg)
            stream.Allow(kStructureBudget);
        switch (out->content) {
        case kContentFlac:
            return DescribeFlac(stream, *out);
        case kContentOggVorbis:
            return DescribeOgg<TagLib::Ogg::Vorbis::File>(stream, *out, "Vorbis", false);
        case kContentOggOpus:
            return DescribeOgg<TagLib::Ogg::Opus::File>(stream, *out, "Opus", true);
        case kContentOggOther:
            return DescribeOggFlac(stream, *out);
        case kContentWav:
            return DescribeWav(stream, *out);
        case kContentAiff:
            return DescribeAiff(stream, *out);
        case kContentMp4:
            return DescribeMp4(stream, *out);
        default:
            return DescribeMpeg(stream, *out);
        }
    } catch (const std::exception &) {
        return 0; // out of memory while reading: nothing more
    }
}
