#pragma once
// Wall-clock time and waiting, behind an interface so that tests drive time.

#include <chrono>
#include <ctime>

class ISystemClock {
public:
    virtual ~ISystemClock() = default;
    virtual std::time_t CurrentSecond() = 0; // seconds since the epoch
    virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

class CSystemClock final : public ISystemClock {
public:
    std::time_t CurrentSecond() override;
    void Sleep(std::chrono::milliseconds duration) override;
};
