#include "playlist/EntryDescriptions.h"

#include "trackinfo/TrackDescription.h"

#include <QMetaObject>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace
{
// Enough for every row of a tall list on a big screen, and a little more.
constexpr size_t kMaxSoon = 400;
constexpr int kWorkerNice = 10;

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
    const auto it = m_lines.find(path);
    if (it == m_lines.end())
        return std::nullopt;
    return it->second;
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

void CEntryDescriptions::Want(std::span<const std::string_view> paths)
{
    bool added = false;
    {
        std::lock_guard lock(m_mutex);
        // The worker takes the latest first: the first row goes in last.
        for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
            const std::string_view path = *it;
            if (m_lines.contains(path) || m_soonSet.contains(path))
                continue;
            m_soon.emplace_back(path);
            m_soonSet.emplace(path);
            added = true;
        }
        while (m_soon.size() > kMaxSoon) {
            m_soonSet.erase(m_soon.front());
            m_soon.pop_front();
        }
    }
    if (added)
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
    return m_soon.size() + m_later.size() + m_done.size() + (m_busy || m_posted ? 1 : 0);
}

void CEntryDescriptions::Run()
{
    // Reading tags is background work: the window's own thread goes first.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWorkerNice);
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_busy = false;
        m_wake.wait(lock, [this] { return m_stop || !m_soon.empty() || !m_later.empty(); });
        if (m_stop)
            return;
        std::string path;
        const bool soon = !m_soon.empty();
        if (soon) {
            path = std::move(m_soon.back());
            m_soon.pop_back();
            m_soonSet.erase(path);
        } else {
            path = std::move(m_later.front());
            m_later.pop_front();
        }
        m_busy = true;
        lock.unlock();
        // A visible row that was read shows what was read; the queue behind
        // it looks again at files that changed.
        const auto known = m_modified.find(path);
        std::optional<SEntryLine> line;
        if (!soon || known == m_modified.end()) {
            const std::int64_t modified = Modified(path);
            if (known == m_modified.end() || known->second != modified) {
                try {
                    line = m_describe(path);
                } catch (const std::exception &) { // out of memory for a tag: the name will do
                    line = SEntryLine{Placeholder(path), -1};
                }
                m_modified.insert_or_assign(path, modified);
            }
        }
        lock.lock();
        if (!line)
            continue;
        m_done.emplace_back(std::move(path), std::move(*line));
        if (!m_posted) {
            m_posted = true;
            QMetaObject::invokeMethod(this, &CEntryDescriptions::TakeLines, Qt::QueuedConnection);
        }
    }
}

void CEntryDescriptions::TakeLines()
{
    std::vector<std::pair<std::string, SEntryLine>> done;
    {
        std::lock_guard lock(m_mutex);
        done.swap(m_done);
        m_posted = false;
    }
    for (auto &[path, line] : done)
        m_lines.insert_or_assign(std::move(path), std::move(line));
    emit Described();
}
