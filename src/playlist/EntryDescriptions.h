#pragma once
// What the playlist shows of each entry in place of its path: "Artist - Title"
// and the length, read from the files' tags on a worker thread of its own and
// kept by path and modification time, so that a list of thousands of entries
// shows at once (with file names) and fills in as the tags come. Painting
// never waits for a disk: Find answers from memory, and the rows a list asks
// for "soon" (the visible ones) are read before the rest.
//
// The cache keeps the text, the length and the few tag fields the list sorts
// by of each path, never a picture.
// Every call is for the GUI thread; Described is sent there too.

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

struct SEntryLine {
    std::string text;           // UTF-8, or the path's own bytes for a name that is not
    std::int64_t lengthMs = -1; // -1: not known
    // The fields the list sorts by (UTF-8; empty, 0: none).
    std::string title = {};
    std::string artist = {};
    std::string album = {};
    int trackNumber = 0;
};

class CEntryDescriptions : public QObject
{
    Q_OBJECT
  public:
    // Reads one file; runs on the worker thread.
    using Describer = std::function<SEntryLine(const std::string &path)>;

    // An empty describer reads the tags (without pictures).
    explicit CEntryDescriptions(Describer describer = {}, QObject *parent = nullptr);
    // Drops the queue; a file being read is left to finish on its own.
    ~CEntryDescriptions() override;

    // The line of a path that has been read; none while it waits. Never reads
    // and never waits for the worker.
    std::optional<SEntryLine> Find(std::string_view path) const;
    // The same without a copy: null while it waits; valid until lines next
    // come in (on a later turn of the GUI thread's loop).
    const SEntryLine *Line(std::string_view path) const;
    // What an entry shows until its tags are in: its file's name.
    static std::string Placeholder(std::string_view path);
    // "m:ss", or "h:mm:ss" from an hour; empty for an unknown length.
    static std::string LengthText(std::int64_t lengthMs);

    // Asks for paths that show now: read before anything WantAll queued,
    // unless they are known already. The latest asks go first; old ones that
    // pile up (a fast scroll) are dropped.
    void Want(std::span<const std::string_view> paths);
    // Queues paths to be read in order behind the visible ones; a path known
    // already is read again only when its file changed since.
    void WantAll(std::span<const std::string_view> paths);
    // Drops what is queued (a new list replaces the old); the cache stays.
    void Forget();

    // How many paths wait to be read or shown.
    size_t Pending() const;
    // How many of paths have no line yet.
    size_t Unknown(std::span<const std::string_view> paths) const;
    size_t CachedCount() const { return m_lines.size(); }

  signals:
    // Lines came in; sent at most once per turn of the GUI thread's loop.
    void Described();

  private:
    struct SHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    template <typename T> using PathMap = std::unordered_map<std::string, T, SHash, std::equal_to<>>;
    // What the worker shares with the window; the worker holds it too, so a
    // worker stuck on a slow file outlives the window without harm.
    struct SShared {
        explicit SShared(Describer describer) : describe(std::move(describer)) {}
        Describer describe;
        // The worker's own: the modification time (ns; 0 when it could not
        // be looked at) of each file it read.
        PathMap<std::int64_t> modified;
        // Under the mutex, which neither side holds for long.
        std::mutex mutex;
        std::condition_variable wake;
        CEntryDescriptions *owner = nullptr; // null once the window's side is gone
        std::deque<std::string> soon;
        std::unordered_set<std::string, SHash, std::equal_to<>> soonSet;
        std::deque<std::string> later;
        std::vector<std::pair<std::string, SEntryLine>> done; // read, for the GUI thread to take
        bool busy = false;
        bool posted = false;
        bool stop = false;
    };
    static void Run(std::shared_ptr<SShared> shared);
    void TakeLines();

    // The GUI thread's own: what has been read, by path.
    PathMap<SEntryLine> m_lines;
    std::shared_ptr<SShared> m_shared;
};
