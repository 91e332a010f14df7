#include "platform/system/StartupTrace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace
{
long long Microseconds(const timespec &t)
{
    return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// The scheduler's account of this thread: nanoseconds on a processor, nanoseconds ready but queued.
void ReadSchedulerTimes(long long &cpuNs, long long &queuedNs)
{
    cpuNs = queuedNs = -1;
    if (FILE *file = std::fopen("/proc/thread-self/schedstat", "re")) {
        if (std::fscanf(file, "%lld %lld", &cpuNs, &queuedNs) != 2)
            cpuNs = queuedNs = -1;
        std::fclose(file);
    }
}

long long VoluntarySwitches()
{
    long long switches = -1;
    if (FILE *file = std::fopen("/proc/thread-self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, file))
            if (std::sscanf(line, "voluntary_ctxt_switches: %lld", &switches) == 1)
                break;
        std::fclose(file);
    }
    return switches;
}
} // namespace

bool StartupTraced()
{
    static const bool traced = std::getenv("KESTROFON_STARTUP_TRACE") != nullptr;
    return traced;
}

void MarkStartup(const char *name)
{
    if (!StartupTraced())
        return;
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    long long cpuNs = 0, queuedNs = 0;
    ReadSchedulerTimes(cpuNs, queuedNs);
    if (cpuNs < 0) { // no scheduler statistics: the thread's CPU clock, and no queued time
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        cpuNs = Microseconds(cpu) * 1000;
        queuedNs = 0;
    }
    // One write per line: stderr is unbuffered, and a single fprintf is one call.
    std::fprintf(stderr, "kestrofon-startup %lld %lld %lld %lld %s\n", Microseconds(wall), cpuNs / 1000,
                 queuedNs / 1000, VoluntarySwitches(), name);
}
