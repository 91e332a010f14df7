/*
 * Gets a title either from a file's ID3v2 tag, through a reader function looked up once in the
 * module, or from the path alone by cutting the string. The tag lookup tries a 256-byte buffer
 * first and reads the file again only when the reported length is larger.
 */
#include "trackinfo/TagTitle.h"

#include "trackinfo/Id3v2Module.h"
#include "trackinfo/Id3v2Reader.h"

#include "platform/files/TrackFile.h"

#include <unistd.h>

#include <algorithm>

namespace
{
Id3v2TitleReader *Id3v2Reader()
{
    static Id3v2TitleReader *const reader = reinterpret_cast<Id3v2TitleReader *>(Id3v2ModuleEntry(kId3v2TitleSymbol));
    return reader;
}
} // namespace

std::string Id3v2Title(const std::string &path)
{
    Id3v2TitleReader *reader = Id3v2Reader();
    if (reader == nullptr)
        return {};
    // Opened here, so that what is no regular file is never handed to the reader.
    const int fd = OpenTrackFile(path);
    if (fd < 0)
        return {};
    std::string title(256, '\0');
    // The reader closes fd, so this duplicate keeps the file open for a second read. Both
    // descriptors share one offset, hence the rewind before it.
    const int again = ::dup(fd);
    std::size_t length = reader(fd, title.data(), title.size() + 1);
    if (length > title.size() && again >= 0 && ::lseek(again, 0, SEEK_SET) == 0) {
        title.assign(length, '\0');
        length = reader(::dup(again), title.data(), title.size() + 1);
    }
    if (again >= 0)
        ::close(again);
    // Cuts the unused zeros: a 10-byte title shrinks the buffer from 256 to 10.
    title.resize(std::min(length, title.size()));
    return title;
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
