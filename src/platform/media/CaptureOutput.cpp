/*
 * Turns written frames into a record of heard ones, at once or as a paced clock lets them through.
 * In real time, Write adds frames to the clock and their samples to m_held, and AdvanceLocked
 * later moves what has played to m_heard. There is no background thread: time is caught up when a
 * call comes in, so the methods that depend on it advance first. One mutex guards the shared
 * state.
 */
#include "platform/media/CaptureOutput.h"

#include "platform/media/OutputWait.h"

#include <algorithm>
#include <cerrno>

CCaptureOutput::CCaptureOutput() : CCaptureOutput(SOptions{}) {}

CCaptureOutput::CCaptureOutput(SOptions options) : m_options(options)
{
    m_options.bufferMs = std::max(m_options.bufferMs, 10u);
}

int CCaptureOutput::Open(unsigned rate, unsigned channels)
{
    std::lock_guard lock(m_mutex);
    if (m_openFails || rate == 0 || channels == 0)
        return -ENODEV;
    m_rate = rate;
    m_channels = channels;
    // Widened before multiplying so the product does not overflow unsigned; 48000 Hz and 100 ms
    // give 4800 frames.
    m_clock.Reset(rate, static_cast<std::size_t>(rate) * m_options.bufferMs / 1000);
    m_held.clear();
    m_open = true;
    m_lost = false;
    ++m_openCount;
    return 0;
}

void CCaptureOutput::Close()
{
    std::lock_guard lock(m_mutex);
    // Must run before m_open is cleared, since AdvanceLocked does nothing once closed and frames
    // already played would go unrecorded.
    AdvanceLocked();
    m_clock.DropAll();
    m_held.clear();
    m_open = false;
}

void CCaptureOutput::AdvanceLocked()
{
    if (!m_options.realTime || !m_open)
        return;
    const std::size_t frames = m_clock.Advance();
    m_heardFrames += frames;
    if (m_options.keepSamples && frames > 0) {
        // With samples kept, m_held holds exactly the clock's unheard frames, oldest first, so
        // this many can be taken from its front.
        const std::size_t samples = frames * m_channels;
        m_heard.insert(m_heard.end(), m_held.begin(), m_held.begin() + static_cast<std::ptrdiff_t>(samples));
        m_held.erase(m_held.begin(), m_held.begin() + static_cast<std::ptrdiff_t>(samples));
    }
}

long CCaptureOutput::Write(const std::int16_t *samples, std::size_t frames)
{
    std::lock_guard lock(m_mutex);
    if (!m_open || m_lost)
        return -EIO;
    AdvanceLocked();
    if (!m_options.realTime) {
        if (m_options.keepSamples)
            m_heard.insert(m_heard.end(), samples, samples + frames * m_channels);
        m_heardFrames += frames;
        return static_cast<long>(frames);
    }
    // A short write, possibly 0, when the buffer is nearly full: with 4800 frames of capacity and
    // 4000 held, a write of 1024 takes 800.
    const std::size_t taken = std::min(frames, m_clock.Room());
    m_clock.Add(taken);
    if (m_options.keepSamples)
        m_held.insert(m_held.end(), samples, samples + taken * m_channels);
    return static_cast<long>(taken);
}

int CCaptureOutput::Wait(int wakeFd, int timeoutMs)
{
    int sleepMs = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_open || m_lost)
            return -EIO;
        if (!m_options.realTime)
            return 1;
        AdvanceLocked();
        // Wake a period at a time, as a sound card does.
        const std::size_t period = std::max<std::size_t>(m_clock.Capacity() / 4, 1);
        if (m_clock.Room() >= period)
            return 1;
        sleepMs = std::min(timeoutMs, m_clock.MillisecondsUntilRoom(period));
    }
    // Sleeps without the mutex so that other threads can read the record or call Lose; the state
    // is therefore checked again afterwards.
    WaitForWake(wakeFd, sleepMs);
    std::lock_guard lock(m_mutex);
    if (!m_open || m_lost)
        return -EIO;
    AdvanceLocked();
    // After the sleep any room will do, even less than a period.
    return m_clock.Room() > 0 ? 1 : 0;
}

long CCaptureOutput::Delay()
{
    std::lock_guard lock(m_mutex);
    AdvanceLocked();
    return static_cast<long>(m_clock.Held());
}

bool CCaptureOutput::Running()
{
    std::lock_guard lock(m_mutex);
    AdvanceLocked();
    return m_clock.Held() > 0;
}

long CCaptureOutput::Drop()
{
    std::lock_guard lock(m_mutex);
    // Frames already played are recorded first, so only unheard ones are dropped and counted.
    AdvanceLocked();
    m_held.clear();
    return static_cast<long>(m_clock.DropAll());
}

std::vector<std::int16_t> CCaptureOutput::Heard()
{
    std::lock_guard lock(m_mutex);
    AdvanceLocked();
    return m_heard;
}

std::size_t CCaptureOutput::HeardFrames()
{
    std::lock_guard lock(m_mutex);
    AdvanceLocked();
    return m_heardFrames;
}

void CCaptureOutput::ClearHeard()
{
    std::lock_guard lock(m_mutex);
    // Without this, frames played before the clear would turn up in the next record.
    AdvanceLocked();
    m_heard.clear();
    m_heardFrames = 0;
}

unsigned CCaptureOutput::Rate()
{
    std::lock_guard lock(m_mutex);
    return m_rate;
}

unsigned CCaptureOutput::Channels()
{
    std::lock_guard lock(m_mutex);
    return m_channels;
}

int CCaptureOutput::OpenCount()
{
    std::lock_guard lock(m_mutex);
    return m_openCount;
}

bool CCaptureOutput::IsOpen()
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

void CCaptureOutput::SetOpenFails(bool fails)
{
    std::lock_guard lock(m_mutex);
    m_openFails = fails;
}

void CCaptureOutput::Lose()
{
    std::lock_guard lock(m_mutex);
    AdvanceLocked();
    m_lost = true;
}
