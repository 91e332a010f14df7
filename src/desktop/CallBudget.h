#pragma once
// How many calls from the bus the player takes: a steady rate with room for a
// burst. A client that calls faster than the window's thread can act (each
// track change reads a file) would otherwise queue calls without bound in the
// player's memory; calls over the budget are refused at once, which costs next
// to nothing, so the queue stays short and the player keeps answering.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>

class CCallBudget
{
  public:
    using Clock = std::chrono::steady_clock;

    CCallBudget(double perSecond, double burst, std::function<Clock::time_point()> now = Clock::now)
        : m_perSecond(perSecond), m_burst(burst), m_left(burst), m_now(std::move(now)), m_last(m_now())
    {
    }

    // True when the call may run; it is then counted.
    bool Take()
    {
        const Clock::time_point now = m_now();
        const double seconds = std::chrono::duration<double>(now - m_last).count();
        m_last = now;
        m_left = std::min(m_burst, m_left + seconds * m_perSecond);
        if (m_left < 1.0)
            return false;
        m_left -= 1.0;
        return true;
    }

  private:
    double m_perSecond;
    double m_burst;
    double m_left;
    std::function<Clock::time_point()> m_now;
    Clock::time_point m_last;
};

// A budget for each caller (a client's unique name on the bus), so that a client that floods spends only its
// own and a polite one is still answered. Callers come and go, each connection with a new name: the table
// keeps at most maxCallers of them. A caller whose budget has filled up again is the same as a new one and
// is forgotten first; when the table is full of callers still spending, the one that called least recently
// goes.
class CCallerBudgets
{
  public:
    using Clock = CCallBudget::Clock;

    CCallerBudgets(double perSecond, double burst, std::size_t maxCallers = 256,
                   std::function<Clock::time_point()> now = Clock::now)
        : m_perSecond(perSecond), m_burst(burst), m_maxCallers(std::max<std::size_t>(maxCallers, 1)),
          m_now(std::move(now))
    {
    }

    // True when the caller's call may run; it is then counted.
    bool Take(const std::string &caller)
    {
        const Clock::time_point now = m_now();
        auto found = m_callers.find(caller);
        if (found == m_callers.end()) {
            if (m_callers.size() >= m_maxCallers)
                MakeRoom(now);
            found = m_callers.emplace(caller, SCaller{CCallBudget(m_perSecond, m_burst, m_now), now}).first;
        }
        found->second.lastCall = now;
        return found->second.budget.Take();
    }

    std::size_t Callers() const { return m_callers.size(); }

  private:
    struct SCaller {
        CCallBudget budget;
        Clock::time_point lastCall;
    };

    void MakeRoom(Clock::time_point now)
    {
        const auto refill = std::chrono::duration<double>(m_burst / m_perSecond);
        for (auto it = m_callers.begin(); it != m_callers.end();)
            it = now - it->second.lastCall >= refill ? m_callers.erase(it) : std::next(it);
        if (m_callers.size() < m_maxCallers)
            return;
        const auto oldest = std::min_element(m_callers.begin(), m_callers.end(), [](const auto &a, const auto &b) {
            return a.second.lastCall < b.second.lastCall;
        });
        m_callers.erase(oldest);
    }

    double m_perSecond;
    double m_burst;
    std::size_t m_maxCallers;
    std::function<Clock::time_point()> m_now;
    std::unordered_map<std::string, SCaller> m_callers;
};
