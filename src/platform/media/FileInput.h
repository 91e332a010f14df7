#pragma once

#include "platform/files/BufferedFile.h"
#include "platform/media/IByteInput.h"

#include <string>

// A track file as a decoder's input: read through one CBufferedFile, so that libmpg123's many small reads and
// short steps back cost about one pread() per buffer. Opened as CBufferedFile::Open does (regular files only,
// refused without waiting on them); always seekable.
class CFileInput final : public IByteInput
{
  public:
    CFileInput() = default;

    // 0, or a negative errno value as CBufferedFile::Open (-ENOENT, -EISDIR, -ENODEV, -EMFILE, ...).
    int Open(const std::string &path) { return m_file.Open(path); }

    ssize_t Read(void *dest, std::size_t count) override { return m_file.Read(dest, count); }
    std::int64_t Seek(std::int64_t offset, int whence) override { return m_file.Seek(offset, whence); }
    std::int64_t Position() const override { return m_file.Position(); }
    std::int64_t Size() const override { return m_file.Size(); }
    bool Seekable() const override { return true; }

  private:
    CBufferedFile m_file;
};
