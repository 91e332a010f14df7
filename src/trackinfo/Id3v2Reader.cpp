// The module behind Id3v2Reader.h.
#include "trackinfo/Id3v2Reader.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tfilestream.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <type_traits>
#include <unistd.h>

extern "C" __attribute__((visibility("default"))) std::size_t KestrofonId3v2TitleFd(int fd, char *buffer,
                                                                                    std::size_t size)
{
    static_assert(std::is_same_v<decltype(KestrofonId3v2TitleFd), Id3v2TitleReader>);
    if (size > 0)
        buffer[0] = '\0';
    try {
        // Read-only: the player never writes a tag. The stream owns the descriptor from here on.
        TagLib::FileStream stream(fd, true);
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
        TagLib::FileStream stream(fd, true);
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
