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
// TagLib looks for the first MPEG frame (and for a tag before it) by reading on until it finds one, so a big
// file with no audio in it (4 GB of zeros, a video) would be read to its end. The stream it is given reads
// only so many bytes in all: the ID3v2 tag that its header announces, and a few hundred kilobytes more for
// the first frames and the tags at the end. Past that it reads as the end of the file.
class CBoundedStream : public TagLib::IOStream
{
  public:
    CBoundedStream(int fd) : m_file(fd, true)
    {
        if (!m_file.isOpen())
            return;
        const TagLib::ByteVector header = m_file.readBlock(10);
        m_file.seek(0);
        m_left = kBeyondTheTag;
        if (header.size() == 10 && header.startsWith("ID3"))
            m_left += 10 + ((header[6] & 0x7Full) << 21 | (header[7] & 0x7Full) << 14 | (header[8] & 0x7Full) << 7 |
                            (header[9] & 0x7Full));
    }
    TagLib::FileName name() const override { return m_file.name(); }
    TagLib::ByteVector readBlock(unsigned long length) override
    {
        const unsigned long granted = static_cast<unsigned long>(std::min<unsigned long long>(length, m_left));
        m_left -= granted;
        return granted == 0 ? TagLib::ByteVector() : m_file.readBlock(granted);
    }
    void writeBlock(const TagLib::ByteVector &) override {}
    void insert(const TagLib::ByteVector &, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return m_file.isOpen(); }
    void seek(long offset, Position p) override { m_file.seek(offset, p); }
    void clear() override { m_file.clear(); }
    long tell() const override { return m_file.tell(); }
    long length() override { return m_file.length(); }
    void truncate(long) override {}

  private:
    static constexpr unsigned long long kBeyondTheTag = 512 * 1024;
    TagLib::FileStream m_file; // owns the descriptor
    unsigned long long m_left = 0;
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
        CBoundedStream stream(fd);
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
