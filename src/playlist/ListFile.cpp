#include "playlist/ListFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace
{

// Keeps temporary names under the usual 255-byte name limit.
constexpr size_t kMaxTempStem = 200;
constexpr int kTempAttempts = 100;

class CFd
{
  public:
    explicit CFd(int fd = -1) : m_fd(fd) {}
    ~CFd() { Close(); }
    CFd(const CFd &) = delete;
    CFd &operator=(const CFd &) = delete;
    int Get() const { return m_fd; }
    void Reset(int fd)
    {
        Close();
        m_fd = fd;
    }
    bool Close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

  private:
    int m_fd;
};

bool IsAbsolute(const char *path)
{
    return path && path[0] == '/';
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The file a save replaces: the target of a symbolic link, else path itself.
std::string ResolveTarget(const std::string &path)
{
    struct stat st = {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

} // namespace

std::string ListFilePathFor(const char *xdgDataHome, const char *home)
{
    std::string folder;
    if (IsAbsolute(xdgDataHome))
        folder = xdgDataHome;
    else if (IsAbsolute(home))
        folder = std::string(home) + "/.local/share";
    else
        return {};
    if (folder.back() != '/')
        folder.push_back('/');
    return folder + "kestrofon/" + std::string(kListFileName);
}

std::string DefaultListFilePath()
{
    const char *home = std::getenv("HOME");
    if (!IsAbsolute(home)) {
        const struct passwd *pw = ::getpwuid(::getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    return ListFilePathFor(std::getenv("XDG_DATA_HOME"), home);
}

bool MakeFolders(std::string_view folder)
{
    std::string path(folder);
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        path[at] = '\0';
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        path[at] = '/';
    }
    if (!path.empty() && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReadListFile(const std::string &path, std::string &content)
{
    content.clear();
    // Non-blocking so that naming a pipe cannot hang the window thread.
    CFd fd(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666));
    struct stat st = {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // A file this large is no playlist (a video chosen by mistake, say).
    if (st.st_size > kMaxListFileBytes)
        return false;
    // Sized from the file, one byte more so that the end is seen in the same pass.
    content.resize(static_cast<size_t>(st.st_size) + 1);
    size_t used = 0;
    for (;;) {
        if (used == content.size()) {
            if (used > static_cast<size_t>(kMaxListFileBytes)) {
                content.clear();
                return false;
            }
            content.resize(content.size() * 2);
        }
        const ssize_t n = ::read(fd.Get(), content.data() + used, content.size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            content.resize(used);
            return n == 0;
        }
        used += static_cast<size_t>(n);
    }
}

bool WriteFileAtomically(const std::string &path, std::string_view content)
{
    const std::string target = ResolveTarget(path);
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty())
        return false;

    struct stat old = {};
    const bool replacing = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    std::string temp;
    CFd fd;
    static unsigned counter = 0;
    for (int attempt = 0; attempt < kTempAttempts && fd.Get() < 0; ++attempt) {
        struct timespec now = {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        temp = folder + (folder.back() == '/' ? "." : "/.") + name.substr(0, kMaxTempStem) + ".tmp-" +
               std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" + std::to_string(now.tv_nsec);
        // The mode goes through the umask, as a newly created file's would.
        fd.Reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.Get() < 0 && errno != EEXIST)
            return false;
    }
    if (fd.Get() < 0)
        return false;

    bool ok = true;
    if (replacing)
        (void)::fchmod(fd.Get(), old.st_mode & 07777); // best effort, as the old file's mode
    ok = ok && WriteAll(fd.Get(), content);
    ok = ok && ::fsync(fd.Get()) == 0;
    ok = fd.Close() && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

std::string MoveFileAside(const std::string &path, std::string_view suffix)
{
    const std::string base = path + std::string(suffix);
    for (int n = 0; n < 1000; ++n) {
        const std::string candidate = n == 0 ? base : base + "." + std::to_string(n);
        struct stat st = {};
        if (::lstat(candidate.c_str(), &st) == 0 || errno != ENOENT)
            continue;
        return ::rename(path.c_str(), candidate.c_str()) == 0 ? candidate : std::string();
    }
    return {};
}

bool SetOrdinaryMode(const std::string &path)
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return ::chmod(path.c_str(), 0644 & ~mask) == 0;
}
