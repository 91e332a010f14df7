#include "playlist/ListFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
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

// The file a save of path replaces, its folder and its name.
struct SPlace {
    std::string target;
    std::string folder;
    std::string name;
};

SPlace PlaceOfTarget(const std::string &path)
{
    std::string target = ResolveTarget(path);
    const size_t slash = target.rfind('/');
    if (slash == std::string::npos)
        return {target, ".", target};
    std::string folder = target.substr(0, slash == 0 ? 1 : slash);
    std::string name = target.substr(slash + 1);
    return {std::move(target), std::move(folder), std::move(name)};
}

// The start of a temporary file's name beside the file name in folder.
std::string TempPrefix(const SPlace &place)
{
    return (place.folder.back() == '/' ? "." : "/.") + place.name.substr(0, kMaxTempStem) + ".tmp-";
}

// The pid in a temporary file's name after its prefix ("<pid>-<n>-<ns>"); 0 when it is not one of ours.
pid_t PidOfTempName(std::string_view rest)
{
    long long pid = 0;
    for (int part = 0; part < 3; ++part) {
        const size_t end = part < 2 ? rest.find('-') : rest.size();
        if (end == 0 || end == std::string_view::npos)
            return 0;
        for (const char c : rest.substr(0, end))
            if (c < '0' || c > '9')
                return 0;
        if (part == 0)
            pid = end <= 10 ? std::strtoll(std::string(rest.substr(0, end)).c_str(), nullptr, 10) : 0;
        rest.remove_prefix(part < 2 ? end + 1 : end);
    }
    return pid > 0 && pid <= 0x7fffffff ? static_cast<pid_t>(pid) : 0;
}

std::string ReadFirstLine(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// When the process started, by the real-time clock; false when unknown.
bool StartTimeOf(pid_t pid, struct timespec &start)
{
    const std::string stat = ReadFirstLine("/proc/" + std::to_string(pid) + "/stat");
    // The name in parentheses may hold anything: fields are counted after its end.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return false;
    size_t at = close + 1;
    for (int field = 3; field < 22; ++field) { // starttime is field 22, clock ticks after boot
        at = stat.find(' ', at + 1);
        if (at == std::string::npos)
            return false;
    }
    const unsigned long long ticks = std::strtoull(stat.c_str() + at + 1, nullptr, 10);
    const long hz = ::sysconf(_SC_CLK_TCK);
    struct timespec boot = {};
    struct timespec real = {};
    if (hz <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0 || ::clock_gettime(CLOCK_REALTIME, &real) != 0)
        return false;
    const long double sinceBoot = static_cast<long double>(ticks) / hz;
    const long double age = boot.tv_sec + boot.tv_nsec / 1e9L - sinceBoot;
    const long double started = real.tv_sec + real.tv_nsec / 1e9L - age;
    start.tv_sec = static_cast<time_t>(started);
    start.tv_nsec = static_cast<long>((started - start.tv_sec) * 1e9L);
    return true;
}

// Whether the process pid may still be writing a temporary file last written at written.
bool MayStillWrite(pid_t pid, const struct timespec &written)
{
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return false;
    const std::string comm = ReadFirstLine("/proc/" + std::to_string(pid) + "/comm");
    if (comm.empty())
        return true; // alive, and nothing more is known: left alone
    if (comm != "kestrofon" && comm != ReadFirstLine("/proc/self/comm"))
        return false;
    struct timespec start = {};
    if (!StartTimeOf(pid, start))
        return true;
    // The start is known to a clock tick or so, and a clock set back may blur it more: only a file clearly
    // older than the process is taken for another's.
    constexpr time_t kMarginS = 2;
    return written.tv_sec + kMarginS >= start.tv_sec;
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

bool MakeFolders(std::string_view folder, std::string *notMade)
{
    std::string path(folder);
    const auto fail = [&](size_t length) {
        if (notMade != nullptr)
            *notMade = path.substr(0, length);
        return false;
    };
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        path[at] = '\0';
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return fail(at);
        path[at] = '/';
    }
    if (!path.empty() && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(path.size());
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0)
        return fail(path.size());
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return fail(path.size());
    }
    return true;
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
    const SPlace place = PlaceOfTarget(path);
    const std::string &target = place.target;
    if (place.name.empty())
        return false;

    struct stat old = {};
    const bool replacing = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    std::string temp;
    CFd fd;
    static unsigned counter = 0;
    for (int attempt = 0; attempt < kTempAttempts && fd.Get() < 0; ++attempt) {
        struct timespec now = {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        temp = place.folder + TempPrefix(place) + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" +
               std::to_string(now.tv_nsec);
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

int RemoveStaleTempFiles(const std::string &path)
{
    const SPlace place = PlaceOfTarget(path);
    if (place.name.empty())
        return 0;
    const std::string prefix = TempPrefix(place).substr(1); // without the slash
    struct SCloseDir {
        void operator()(DIR *dir) const { ::closedir(dir); }
    };
    std::unique_ptr<DIR, SCloseDir> folder(::opendir(place.folder.c_str()));
    if (!folder)
        return 0;
    int removed = 0;
    while (const struct dirent *entry = ::readdir(folder.get())) {
        const std::string_view name(entry->d_name);
        if (name.substr(0, prefix.size()) != prefix)
            continue;
        const pid_t pid = PidOfTempName(name.substr(prefix.size()));
        if (pid == 0)
            continue;
        const std::string file = place.folder + (place.folder.back() == '/' ? "" : "/") + std::string(name);
        struct stat st = {};
        if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || MayStillWrite(pid, st.st_mtim))
            continue;
        if (::unlink(file.c_str()) == 0)
            ++removed;
    }
    return removed;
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
