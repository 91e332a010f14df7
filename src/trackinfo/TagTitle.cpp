#include "trackinfo/TagTitle.h"

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tfilestream.h>

#include <algorithm>
#include <cctype>

std::string Id3v2Title(const std::string &path)
{
    // Opened read-only: the player never writes a tag.
    TagLib::FileStream stream(path.c_str(), true);
    if (!stream.isOpen())
        return {};
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!file.isValid() || !file.hasID3v2Tag())
        return {};
    const TagLib::ID3v2::Tag *tag = file.ID3v2Tag();
    return tag ? tag->title().to8Bit(true) : std::string();
}

std::string FileTitle(const std::string &path)
{
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

std::string ScrollingTitle(const std::string &id3v1Title, const std::string &path)
{
    const auto blank = [](const std::string &s) {
        return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c == ' ' || c == '\0'; });
    };
    if (!blank(id3v1Title))
        return id3v1Title;
    std::string title = Id3v2Title(path);
    if (!blank(title))
        return title;
    return FileTitle(path);
}
