/*
 * Turns elapsed steady-clock time into frames played, keeping the leftover fraction between calls.
 */
#include "platform/media/PacedClock.h"

#include <algorithm>

void CPacedClock::Reset(unsigned rate, std::size_t capacity)
{
    m_rate = rate == 0 ? 1 : rate;
    m_capacity = capacity;
    m_held = 0;
    m_carry = 0;
    m_last = Clock::now();
}

std::size_t CPacedClock::Advance()
{
    const Clock::time_point now = Clock::now();
    // Capped so that the product below cannot overflow after a long idle spell.
    const auto elapsed = std::min<std::int64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_last).count(), 1000000000000);
    m_last = now;
    // Idle time is used up here, so frames added after an Advance are not charged for it.
    if (m_held == 0 || elapsed <= 0) {
        m_carry = 0;
        return 0;
    }
    // At 44100 Hz, 1 ms gives 1000000 * 44100 = 44100000000: 44 frames, and a carry of 100000000,
    // a tenth of a frame.
    const std::uint64_t scaled = static_cast<std::uint64_t>(elapsed) * m_rate + m_carry;
    const std::uint64_t frames = scaled / 1000000000u;
    m_carry = scaled % 1000000000u;
    const std::size_t heard = static_cast<std::size_t>(std::min<std::uint64_t>(frames, m_held));
    m_held -= heard;
    if (m_held == 0)
        m_carry = 0;
    return heard;
}

std::size_t CPacedClock::DropAll()
{
    const std::size_t held = m_held;
    m_held = 0;
    m_carry = 0;
    return held;
}

int CPacedClock::MillisecondsUntilRoom(std::size_t want) const
{
    // More than the capacity would never fit, so a full drain is the longest wait.
    want = std::min(want, m_capacity);
    if (Room() >= want)
        return 0;
    const std::uint64_t missing = want - Room();
    // 100 missing frames at 44100 Hz take 2.27 ms, rounded up to 3.
    return static_cast<int>((missing * 1000 + m_rate - 1) / m_rate);
}
