#include "playlist/EntryDescriptions.h"

#include "trackinfo/TrackDescription.h"

#include <QMetaObject>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace
{
// Enough for every row of a tall list on a big screen, and a little more.
constexpr size_t kMaxSoon = 400;
constexpr int kWorkerNice = 10;

SEntryLine ReadTags(const std::string &path)
{
    const STrackDescription description = DescribeTrack(path, false);
    return {EntryText(description, path), description.lengthMs, description.title,
            description.artist,           description.album,    description.trackNumber};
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
    : QObject(parent), m_shared(std::make_shared<SShared>(describer ? std::move(describer) : Describer(ReadTags)))
{
    m_shared->owner = this;
    std::thread(Run, m_shared).detach();
}

// A file may take long to read (a huge file, a slow disk): the worker is not
// waited for, and stops once it is done with it.
CEntryDescriptions::~CEntryDescriptions()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stop = true;
        m_shared->owner = nullptr;
    }
    m_shared->wake.notify_all();
}

std::optional<SEntryLine> CEntryDescriptions::Find(std::string_view path) const
{
    const auto it = m_lines.find(path);
    if (it == m_lines.end())
        return std::nullopt;
    return it->second;
}

const SEntryLine *CEntryDescriptions::Line(std::string_view path) const
{
    const auto it = m_lines.find(path);
    return it == m_lines.end() ? nullptr : &it->second;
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
    SShared &s = *m_shared;
    bool added = false;
    {
        std::lock_guard lock(s.mutex);
        // The worker takes the latest first: the first row goes in last.
        for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
            const std::string_view path = *it;
            if (m_lines.contains(path) || s.soonSet.contains(path))
                continue;
            s.soon.emplace_back(path);
            s.soonSet.emplace(path);
            added = true;
        }
        while (s.soon.size() > kMaxSoon) {
            s.soonSet.erase(s.soon.front());
            s.soon.pop_front();
        }
    }
    if (added)
        s.wake.notify_one();
}

void CEntryDescriptions::WantAll(std::span<const std::string_view> paths)
{
    if (paths.empty())
        return;
    {
        std::lock_guard lock(m_shared->mutex);
        for (std::string_view path : paths)
            m_shared->later.emplace_back(path);
    }
    m_shared->wake.notify_one();
}

void CEntryDescriptions::Forget()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->soon.clear();
    m_shared->soonSet.clear();
    std::deque<std::string>().swap(m_shared->later);
}

size_t CEntryDescriptions::Pending() const
{
    const SShared &s = *m_shared;
    std::lock_guard lock(m_shared->mutex);
    return s.soon.size() + s.later.size() + s.done.size() + (s.busy || s.posted ? 1 : 0);
}

size_t CEntryDescriptions::Unknown(std::span<const std::string_view> paths) const
{
    return static_cast<size_t>(
        std::count_if(paths.begin(), paths.end(), [this](std::string_view path) { return !m_lines.contains(path); }));
}

void CEntryDescriptions::Run(std::shared_ptr<SShared> shared)
{
    SShared &s = *shared;
    // Reading tags is background work: the window's own thread goes first.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWorkerNice);
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.busy = false;
        s.wake.wait(lock, [&s] { return s.stop || !s.soon.empty() || !s.later.empty(); });
        if (s.stop)
            return;
        std::string path;
        const bool soon = !s.soon.empty();
        if (soon) {
            path = std::move(s.soon.back());
            s.soon.pop_back();
            s.soonSet.erase(path);
        } else {
            path = std::move(s.later.front());
            s.later.pop_front();
        }
        s.busy = true;
        lock.unlock();
        // A visible row that was read shows what was read; the queue behind
        // it looks again at files that changed.
        const auto known = s.modified.find(path);
        std::optional<SEntryLine> line;
        if (!soon || known == s.modified.end()) {
            const std::int64_t modified = Modified(path);
            if (known == s.modified.end() || known->second != modified) {
                try {
                    line = s.describe(path);
                } catch (const std::exception &) { // out of memory for a tag: the name will do
                    line = SEntryLine{Placeholder(path), -1};
                }
                s.modified.insert_or_assign(path, modified);
            }
        }
        lock.lock();
        if (!line)
            continue;
        s.done.emplace_back(std::move(path), std::move(*line));
        // Posted under the lock, so the window cannot go meanwhile; once it
        // has gone, the post goes with it.
        if (!s.posted && s.owner) {
            s.posted = true;
            QMetaObject::invokeMethod(s.owner, &CEntryDescriptions::TakeLines, Qt::QueuedConnection);
        }
    }
}

void CEntryDescriptions::TakeLines()
{
    std::vector<std::pair<std::string, SEntryLine>> done;
    {
        std::lock_guard lock(m_shared->mutex);
        done.swap(m_shared->done);
        m_shared->posted = false;
    }
    for (auto &[path, line] : done)
        m_lines.insert_or_assign(std::move(path), std::move(line));
    emit Described();
}
