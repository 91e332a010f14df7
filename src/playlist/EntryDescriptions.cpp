#include "playlist/EntryDescriptions.h"

#include "trackinfo/TrackDescription.h"

#include <QMetaObject>

#include <sys/stat.h>

#include <cstdio>

namespace
{
// Enough for every row of a tall list on a big screen, and a little more.
constexpr size_t kMaxSoon = 400;

SEntryLine ReadTags(const std::string &path)
{
    const STrackDescription description = DescribeTrack(path, false);
    return {EntryText(description, path), description.lengthMs};
}

// The file's modification time in nanoseconds; 0 when it cannot be looked at.
std::int64_t Modified(const std::string &path)
{
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}
} // namespace

CEntryDescriptions::CEntryDescriptions(Describer describer, QObject *parent)
    : QObject(parent), m_describe(describer ? std::move(describer) : Describer(ReadTags)),
      m_worker([this] { Run(); })
{
}

CEntryDescriptions::~CEntryDescriptions()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_worker.join();
}

std::optional<SEntryLine> CEntryDescriptions::Find(std::string_view path) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_cache.find(path);
    if (it == m_cache.end())
        return std::nullopt;
    return it->second.line;
}

std::string CEntryDescriptions::Placeholder(std::string_view path)
{
    return EntryText(STrackDescription{}, std::string(path));
}

std::string CEntryDescriptions::LengthText(std::int64_t lengthMs)
{
    if (lengthMs < 0)
        return {};
    const std::int64_t seconds = (lengthMs + 500) / 1000;
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                      static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
    return text;
}

void CEntryDescriptions::Want(std::string_view path)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_cache.contains(path) || m_soonSet.contains(path))
            return;
        m_soon.emplace_back(path);
        m_soonSet.emplace(path);
        while (m_soon.size() > kMaxSoon) {
            m_soonSet.erase(m_soon.front());
            m_soon.pop_front();
        }
    }
    m_wake.notify_one();
}

void CEntryDescriptions::WantAll(std::span<const std::string_view> paths)
{
    if (paths.empty())
        return;
    {
        std::lock_guard lock(m_mutex);
        for (std::string_view path : paths)
            m_later.emplace_back(path);
    }
    m_wake.notify_one();
}

void CEntryDescriptions::Forget()
{
    std::lock_guard lock(m_mutex);
    m_soon.clear();
    m_soonSet.clear();
    std::deque<std::string>().swap(m_later);
}

size_t CEntryDescriptions::Pending() const
{
    std::lock_guard lock(m_mutex);
    return m_soon.size() + m_later.size() + (m_busy ? 1 : 0);
}

size_t CEntryDescriptions::CachedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_cache.size();
}

void CEntryDescriptions::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_busy = false;
        m_wake.wait(lock, [this] { return m_stop || !m_soon.empty() || !m_later.empty(); });
        if (m_stop)
            return;
        std::string path;
        const bool soon = !m_soon.empty();
        if (soon) {
            path = std::move(m_soon.front());
            m_soon.pop_front();
            m_soonSet.erase(path);
        } else {
            path = std::move(m_later.front());
            m_later.pop_front();
        }
        const auto known = m_cache.find(path);
        // A visible row that is known shows what is known; the queue behind
        // it looks again at files that changed.
        if (soon && known != m_cache.end())
            continue;
        const std::int64_t knownModified = known != m_cache.end() ? known->second.modified : -1;
        m_busy = true;
        lock.unlock();
        const std::int64_t modified = Modified(path);
        std::optional<SEntryLine> line;
        if (modified != knownModified)
            line = m_describe(path);
        lock.lock();
        if (!line)
            continue;
        m_cache.insert_or_assign(std::move(path), SEntry{std::move(*line), modified});
        if (!m_posted) {
            m_posted = true;
            QMetaObject::invokeMethod(this, &CEntryDescriptions::TakeNotice, Qt::QueuedConnection);
        }
    }
}

void CEntryDescriptions::TakeNotice()
{
    {
        std::lock_guard lock(m_mutex);
        m_posted = false;
    }
    emit Described();
}
