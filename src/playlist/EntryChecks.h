#pragma once
// What the disk says of the files a playlist names, for Remove Unavailable
// Files and Remove Duplicates: whether each can be played from (a regular
// file that opens for reading) and its canonical path (links and "..", "."
// resolved), looked at on a thread of its own so that a slow or hung disk
// never holds up the window.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

struct SEntryCheck {
    bool m_available = false;
    std::string m_canonical; // the path made absolute and resolved; as given when it cannot be
};

// Looks at one path; blocks on the disk. Any thread.
SEntryCheck CheckEntry(const std::string &path);

// The checks of many paths, made on a worker thread that owns a share of
// this, so a window that stops waiting (Cancel) need not wait for the disk.
class CEntryChecks
{
  public:
    // Starts the worker over paths.
    static std::shared_ptr<CEntryChecks> Start(std::vector<std::string> paths);
    // How many paths have been looked at; Results() once it equals Count().
    size_t Done() const { return m_done.load(); }
    size_t Count() const { return m_paths.size(); }
    const std::vector<std::string> &Paths() const { return m_paths; }
    // The checks in the order of the paths; only after Done() == Count().
    const std::vector<SEntryCheck> &Results() const { return m_results; }
    // Asks the worker to stop early; Done() never reaches Count() then.
    void Stop() { m_stop = true; }

  private:
    explicit CEntryChecks(std::vector<std::string> paths) : m_paths(std::move(paths)) {}
    static void Run(std::shared_ptr<CEntryChecks> checks);

    const std::vector<std::string> m_paths;
    std::vector<SEntryCheck> m_results;
    std::atomic<size_t> m_done{0};
    std::atomic<bool> m_stop{false};
};
