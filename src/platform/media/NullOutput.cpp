/*
 * Stands in for a sound card by keeping only a count of frames in a paced clock; the samples are
 * never looked at. Write, Wait, Delay, Running and Drop bring that clock up to now before they use
 * its fill level.
 */
#include "platform/media/NullOutput.h"

#include "platform/media/OutputWait.h"

#include <algorithm>
#include <cerrno>

CNullOutput::CNullOutput(unsigned bufferMs) : m_bufferMs(std::max(bufferMs, 10u)) {}

int CNullOutput::Open(unsigned rate, unsigned channels)
{
    if (rate == 0 || channels == 0)
        return -EINVAL;
    // At 44100 Hz and 200 ms the capacity is 44100 * 200 / 1000 = 8820 frames.
    m_clock.Reset(rate, static_cast<std::size_t>(rate) * m_bufferMs / 1000);
    m_open = true;
    return 0;
}

void CNullOutput::Close()
{
    m_open = false;
}

long CNullOutput::Write(const std::int16_t *, std::size_t frames)
{
    if (!m_open)
        return -EBADF;
    m_clock.Advance();
    // A full buffer gives 0, not an error; the caller waits and offers the rest again.
    const std::size_t taken = std::min(frames, m_clock.Room());
    m_clock.Add(taken);
    return static_cast<long>(taken);
}

int CNullOutput::Wait(int wakeFd, int timeoutMs)
{
    if (!m_open)
        return -EBADF;
    // Wake a period at a time, as a sound card does, not for every frame that frees up.
    m_clock.Advance();
    // A quarter of 8820 frames is 2205; the floor of 1 keeps a tiny buffer from counting as ready
    // with no room.
    const std::size_t period = std::max<std::size_t>(m_clock.Capacity() / 4, 1);
    if (m_clock.Room() >= period)
        return 1;
    WaitForWake(wakeFd, std::min(timeoutMs, m_clock.MillisecondsUntilRoom(period)));
    m_clock.Advance();
    return m_clock.Room() > 0 ? 1 : 0;
}

long CNullOutput::Delay()
{
    m_clock.Advance();
    return static_cast<long>(m_clock.Held());
}

bool CNullOutput::Running()
{
    m_clock.Advance();
    return m_clock.Held() > 0;
}

long CNullOutput::Drop()
{
    m_clock.Advance();
    return static_cast<long>(m_clock.DropAll());
}
