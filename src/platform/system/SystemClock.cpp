/*
 * Forwards to the C library's time and the standard thread sleep.
 */
#include "platform/system/SystemClock.h"

#include <thread>

std::time_t CSystemClock::CurrentSecond()
{
    return std::time(nullptr);
}

void CSystemClock::Sleep(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}
