// The module behind Id3v2Reader.h.
#include "trackinfo/Id3v2Reader.h"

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
