/*
 * Turns poll descriptors into QSocketNotifier objects, so that readiness on any of them reaches
 * the one callback through the Qt event loop.
 */
#include "volume/NoticeWatcher.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <QThread>

#include <utility>

CNoticeWatcher::CNoticeWatcher(const std::vector<pollfd> &descriptors, std::function<void()> onReady)
    : m_onReady(std::move(onReady))
{
    // Socket notifiers need the thread's event dispatcher; without one they would only warn.
    if (!QAbstractEventDispatcher::instance(QThread::currentThread()))
        return;
    for (const pollfd &descriptor : descriptors) {
        // poll() ignores entries with a negative descriptor, and so does this.
        if (descriptor.fd < 0)
            continue;
        const auto add = [this, &descriptor](QSocketNotifier::Type type) {
            auto notifier = std::make_unique<QSocketNotifier>(descriptor.fd, type);
            // The lambda uses this, which holds because m_notifiers owns the notifier and so its
            // connection ends with the watcher.
            QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] {
                if (m_onReady)
                    m_onReady();
            });
            m_notifiers.push_back(std::move(notifier));
        };
        // One notifier serves one direction: POLLIN | POLLOUT makes two, and onReady may then run
        // once for each.
        if (descriptor.events & (POLLIN | POLLPRI))
            add(QSocketNotifier::Read);
        if (descriptor.events & POLLOUT)
            add(QSocketNotifier::Write);
    }
}

// Defined here because unique_ptr needs the complete QSocketNotifier, which the header only
// declares.
CNoticeWatcher::~CNoticeWatcher() = default;

bool CNoticeWatcher::IsWatching() const
{
    for (const auto &notifier : m_notifiers)
        if (notifier->isEnabled())
            return true;
    return false;
}

void CNoticeWatcher::Stop()
{
    // Disabled rather than deleted: this may run inside one of the notifiers' own signals.
    for (const auto &notifier : m_notifiers)
        notifier->setEnabled(false);
}
