// The module behind Id3v2Reader.h.
#include "trackinfo/Id3v2Reader.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tfilestream.h>
#include <taglib/tiostream.h>

#include <algorithm>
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
    TagLib::ByteVector m_tag;       // the rebuilt tag, shown in place of the file's first m_tagEnd bytes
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
        TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), true,
                                TagLib::AudioProperties::Average);
        if (!file.isValid())
            return 0;
        if (const TagLib::AudioProperties *properties = file.audioProperties();
            properties != nullptr && properties->lengthInMilliseconds() > 0)
            out->lengthMs = properties->lengthInMilliseconds();
        const TagLib::ID3v2::Tag *tag = file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr;
        if (tag == nullptr)
            return 1;
        out->hasId3v2 = 1;
        PutText(*out, kId3v2Title, tag->title());
        PutText(*out, kId3v2Artist, tag->artist());
        PutText(*out, kId3v2Album, tag->album());
        PutText(*out, kId3v2Genre, tag->genre());
        PutText(*out, kId3v2Comment, tag->comment());
        out->trackNumber = static_cast<int>(std::min(tag->track(), 99999u));
        out->year = static_cast<int>(std::min(tag->year(), 99999u));
        if (out->withPicture != 0) {
            if (const auto *picture = Picture(*tag);
                picture != nullptr && picture->picture().size() <= out->pictureLimit) {
                PutText(*out, kId3v2PictureMime, picture->mimeType());
                out->put(out->context, kId3v2Picture, picture->picture().data(), picture->picture().size());
            }
        }
        return 1;
    } catch (const std::exception &) {
        return 0; // out of memory while reading: nothing more
    }
}
