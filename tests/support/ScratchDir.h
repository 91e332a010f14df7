#pragma once
// A scratch folder for one test, and plain whole-file reads and writes.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

// Reads a whole file; an empty string when it cannot be read.
inline std::string ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes (or appends) bytes to path.
inline void WriteBytes(const std::string &path, const std::string &bytes, bool append = false)
{
    std::ofstream(path, append ? std::ios::binary | std::ios::app : std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder "<prefix>.XXXXXX" under the system's temporary folder (TMPDIR, else /tmp), made by mkdtemp()
// and so private to the user (mode 0700), as a runtime folder must be. It is removed with everything in it
// when the object goes, after the owner's rights are given back to folders a test took them from.
class ScratchDir
{
  public:
    explicit ScratchDir(const std::string &prefix = "kestrofon-test")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
        if (mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
        else
            ADD_FAILURE() << "cannot make a scratch folder from " << pattern;
    }
    ~ScratchDir()
    {
        if (m_path.empty())
            return;
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (const auto &entry : fs::recursive_directory_iterator(m_path, ignored))
            if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_path, ignored);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    // False when the folder could not be made (the failure is already reported).
    bool Made() const { return !m_path.empty(); }
    // The folder itself, and a name inside it.
    const std::string &Path() const { return m_path; }
    std::string Path(const std::string &name) const { return m_path + "/" + name; }

    // Writes (or appends) bytes to name in the folder and returns the file's path.
    std::string Write(const std::string &name, const std::string &bytes, bool append = false) const
    {
        const std::string path = Path(name);
        WriteBytes(path, bytes, append);
        return path;
    }
    // Copies the file from to name in the folder and returns the copy's path.
    std::string Copy(const std::string &from, const std::string &name) const
    {
        const std::string to = Path(name);
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
        return to;
    }

  private:
    std::string m_path;
};
