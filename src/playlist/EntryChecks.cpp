#include "playlist/EntryChecks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

SEntryCheck CheckEntry(const std::string &path)
{
    SEntryCheck check;
    struct stat st = {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // Opened, not only looked at: a file without read permission is as dead as a missing one.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            check.m_available = true;
            ::close(fd);
        }
    }
    if (char *resolved = ::realpath(path.c_str(), nullptr)) {
        check.m_canonical = resolved;
        std::free(resolved);
    } else {
        // A missing file: the same path spelt two ways still counts as one.
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        check.m_canonical = error ? path : absolute.lexically_normal().native();
    }
    return check;
}

std::shared_ptr<CEntryChecks> CEntryChecks::Start(std::vector<std::string> paths)
{
    std::shared_ptr<CEntryChecks> checks(new CEntryChecks(std::move(paths)));
    checks->m_results.resize(checks->m_paths.size());
    std::thread(Run, checks).detach();
    return checks;
}

void CEntryChecks::Run(std::shared_ptr<CEntryChecks> checks)
{
    for (size_t i = 0; i < checks->m_paths.size(); ++i) {
        if (checks->m_stop)
            return;
        checks->m_results[i] = CheckEntry(checks->m_paths[i]);
        checks->m_done.store(i + 1); // releases the result to the reader of Done()
    }
}
