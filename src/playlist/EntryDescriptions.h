#pragma once
// What the playlist shows of each entry in place of its path: "Artist - Title"
// and the length, read from the files' tags on a worker thread of its own and
// kept by path and modification time, so that a list of thousands of entries
// shows at once (with file names) and fills in as the tags come. Painting
// never waits for a disk: Find answers from memory, and the rows a list asks
// for "soon" (the visible ones) are read before the rest.
//
// The cache keeps only the text and the length of each path, never a picture.
// Find, Want, WantAll and Forget are for the GUI thread; Described is sent
// there too.

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

struct SEntryLine {
    std::string text;           // UTF-8, or the path's own bytes for a name that is not
    std::int64_t lengthMs = -1; // -1: not known
};

class CEntryDescriptions : public QObject
{
    Q_OBJECT
  public:
    // Reads one file; runs on the worker thread.
    using Describer = std::function<SEntryLine(const std::string &path)>;

    // An empty describer reads the tags (without pictures).
    explicit CEntryDescriptions(Describer describer = {}, QObject *parent = nullptr);
    // Waits for the file being read, if any; the rest of the queue is dropped.
    ~CEntryDescriptions() override;

    // The line of a path that has been read; none while it waits. Never reads.
    std::optional<SEntryLine> Find(std::string_view path) const;
    // What an entry shows until its tags are in: its file's name.
    static std::string Placeholder(std::string_view path);
    // "m:ss", or "h:mm:ss" from an hour; empty for an unknown length.
    static std::string LengthText(std::int64_t lengthMs);

    // Asks for a path that shows now: read before anything WantAll queued,
    // unless it is known already. The latest asks go first; old ones that
    // pile up (a fast scroll) are dropped.
    void Want(std::string_view path);
    // Queues paths to be read in order behind the visible ones; a path known
    // already is read again only when its file changed since.
    void WantAll(std::span<const std::string_view> paths);
    // Drops what is queued (a new list replaces the old); the cache stays.
    void Forget();

    // How many paths wait to be read (and the one being read).
    size_t Pending() const;
    size_t CachedCount() const;

  signals:
    // Lines came in; sent at most once per turn of the GUI thread's loop.
    void Described();

  private:
    struct SEntry {
        SEntryLine line;
        std::int64_t modified = 0; // nanoseconds; 0 when the file could not be looked at
    };
    struct SHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    void Run();
    void TakeNotice();

    Describer m_describe;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::unordered_map<std::string, SEntry, SHash, std::equal_to<>> m_cache;
    std::deque<std::string> m_soon;
    std::unordered_set<std::string, SHash, std::equal_to<>> m_soonSet;
    std::deque<std::string> m_later;
    bool m_busy = false;
    bool m_posted = false;
    bool m_stop = false;
    std::thread m_worker; // last: it starts once everything above is ready
};
