#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

// The buffer of a pretend sound card that plays frames at real-time pace: frames go in, and leave (are heard)
// at rate frames per second of the steady clock while any are held. Running dry stops the clock; the next
// frame starts it again. Used by the outputs that stand in for a sound card.
//
// Not thread-safe: its owner locks.
class CPacedClock
{
  public:
    void Reset(unsigned rate, std::size_t capacity);

    // Brings the buffer up to now; returns the frames heard since the last call.
    std::size_t Advance();
    std::size_t Held() const { return m_held; }
    std::size_t Capacity() const { return m_capacity; }
    std::size_t Room() const { return m_capacity - m_held; }
    void Add(std::size_t frames) { m_held += frames; }
    // Empties the buffer; returns the frames that were held.
    std::size_t DropAll();
    // Milliseconds until at least want frames fit (0 when they fit now), rounded up.
    int MillisecondsUntilRoom(std::size_t want) const;

  private:
    using Clock = std::chrono::steady_clock;

    unsigned m_rate = 44100;
    std::size_t m_capacity = 0;
    std::size_t m_held = 0;
    Clock::time_point m_last{};
    std::uint64_t m_carry = 0; // frame fractions in units of 1/1e9 frame, so that no time is lost to rounding
};
