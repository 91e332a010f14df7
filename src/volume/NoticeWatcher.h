#pragma once

#include <poll.h>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

// Watches poll descriptors in the calling thread's Qt event loop and calls onReady whenever one of them is
// ready. Watching starts at construction and ends at Stop() or destruction; the descriptors stay owned by
// whoever handed them in and must outlive the watcher. Needs only QtCore.
//
// A thread without a Qt event dispatcher (no QCoreApplication, or a plain std::thread) gets an inert watcher:
// nothing is watched and onReady is never called. onReady runs on the constructing thread; it may call Stop()
// but must not destroy the watcher.
class CNoticeWatcher
{
  public:
    CNoticeWatcher(const std::vector<pollfd> &descriptors, std::function<void()> onReady);
    ~CNoticeWatcher();
    CNoticeWatcher(const CNoticeWatcher &) = delete;
    CNoticeWatcher &operator=(const CNoticeWatcher &) = delete;

    // True while at least one descriptor is watched.
    bool IsWatching() const;
    // Stops watching, e.g. when the descriptors can no longer report anything.
    void Stop();

  private:
    std::function<void()> m_onReady;
    std::vector<std::unique_ptr<QSocketNotifier>> m_notifiers;
};
