#include "platform/system/MultimediaTimer.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

struct STimer {
    Clock::time_point m_due;
    MultimediaTimer::Callback m_callback;
};

// One thread serves all timers, started at the first timer and ended when the
// program ends. Callbacks run with m_callbackMutex held, which is what lets
// KillEvent wait for a callback that is already running.
class CTimerThread
{
public:
    ~CTimerThread()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    int Set(int delayMs, MultimediaTimer::Callback callback)
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return 0;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
        if (++m_lastId <= 0)
            m_lastId = 1;
        m_timers[m_lastId] = STimer{Clock::now() + std::chrono::milliseconds(delayMs), std::move(callback)};
        m_wake.notify_all();
        return m_lastId;
    }

    void Kill(int id)
    {
        std::lock_guard callbackLock(m_callbackMutex);
        std::lock_guard lock(m_mutex);
        m_timers.erase(id);
    }

private:
    void Run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            if (m_timers.empty()) {
                m_wake.wait(lock);
                continue;
            }
            auto next = m_timers.begin();
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
                if (it->second.m_due < next->second.m_due)
                    next = it;
            // A copy: the timer may be killed while this waits without the lock.
            const Clock::time_point dueAt = next->second.m_due;
            if (Clock::now() < dueAt) {
                m_wake.wait_until(lock, dueAt);
                continue;
            }
            const int id = next->first;
            lock.unlock();
            // Taken in the same order as Kill: callback lock, then the list.
            std::lock_guard callbackLock(m_callbackMutex);
            lock.lock();
            auto due = m_timers.find(id);
            if (due == m_timers.end())
                continue; // killed meanwhile
            MultimediaTimer::Callback callback = std::move(due->second.m_callback);
            m_timers.erase(due);
            lock.unlock();
            callback(id);
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::mutex m_callbackMutex;
    std::condition_variable m_wake;
    std::map<int, STimer> m_timers;
    std::thread m_thread;
    int m_lastId = 0;
    bool m_stopping = false;
};

CTimerThread &TimerThread()
{
    static CTimerThread thread;
    return thread;
}
} // namespace

int MultimediaTimer::SetEvent(int delayMs, Callback callback)
{
    if (delayMs < 0 || !callback)
        return 0;
    return TimerThread().Set(delayMs, std::move(callback));
}

void MultimediaTimer::KillEvent(int id)
{
    if (id != 0)
        TimerThread().Kill(id);
}
