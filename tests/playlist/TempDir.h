/*
 * Gives playlist tests a scratch directory that lives as long as its object, and helpers that read
 * and write whole files byte for byte.
 */
#pragma once

// A scratch folder for one test, removed with everything in it afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class TempDir
{
  public:
    TempDir()
    {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kestrofon-playlist-XXXXXX";
        // mkdtemp replaces the X's in place, so it needs the string's writable buffer. On failure
        // m_path stays empty.
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        // Restore rights a test took away, so that everything can be removed.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ignored);
        // A directory is yielded before it is descended into, so rights added here are in place
        // when the next step opens it.
        for (const auto &entry : std::filesystem::recursive_directory_iterator(m_path, ignored))
            if (entry.is_directory(ignored))
                std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would remove the same folder a second time, while the other object still uses it.
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &Path() const { return m_path; }
    std::string operator/(const std::string &name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
};

inline std::string ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string &path, const std::string &bytes)
{
    // The temporary stream closes at the end of this statement, so a reader sees the bytes as soon
    // as the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}
