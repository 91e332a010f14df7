#pragma once
// How many calls from the bus the player takes: a steady rate with room for a
// burst. A client that calls faster than the window's thread can act (each
// track change reads a file) would otherwise queue calls without bound in the
// player's memory; calls over the budget are refused at once, which costs next
// to nothing, so the queue stays short and the player keeps answering.

#include <algorithm>
#include <chrono>
#include <functional>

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
