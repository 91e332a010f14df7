// The other yardstick of the CPU benchmark: what this machine charges a
// program for waking every 20 ms, as the player's marquee does, with and
// without handing a few bytes to a sleeping peer process each time (the X
// server: a marquee step sends it 256 bytes, the copy of the label's pixels
// and the column they uncover). Prints the CPU time per wake-up of each.
//   wake_cost_bench [SECONDS] [PERIOD_MS] [BYTES]   (default: 5, 20, 256)
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace
{

double ThreadCpuUs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// CPU microseconds per wake-up over the run; with peer >= 0, each wake-up writes the bytes to it.
double Run(double seconds, int periodMs, int peer, const std::vector<char> &bytes)
{
    const int wakes = static_cast<int>(seconds * 1000 / periodMs);
    const double start = ThreadCpuUs();
    for (int i = 0; i < wakes; ++i) {
        poll(nullptr, 0, periodMs);
        if (peer >= 0 && write(peer, bytes.data(), bytes.size()) < 0)
            return -1;
    }
    return (ThreadCpuUs() - start) / wakes;
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5;
    const int periodMs = argc > 2 ? std::atoi(argv[2]) : 20;
    const int size = argc > 3 ? std::atoi(argv[3]) : 256;
    if (seconds <= 0 || periodMs <= 0 || size <= 0) {
        std::fprintf(stderr, "usage: wake_cost_bench [SECONDS] [PERIOD_MS] [BYTES]\n");
        return 2;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return 1;
    const pid_t reader = fork();
    if (reader == 0) {
        close(pair[0]);
        std::vector<char> sink(1 << 16);
        while (read(pair[1], sink.data(), sink.size()) > 0) {
        }
        _exit(0);
    }
    close(pair[1]);
    const std::vector<char> bytes(static_cast<std::size_t>(size), 'x');
    const double alone = Run(seconds, periodMs, -1, bytes);
    const double handing = Run(seconds, periodMs, pair[0], bytes);
    close(pair[0]);
    waitpid(reader, nullptr, 0);
    std::printf("per wake-up every %d ms: %.1f us alone, %.1f us handing %d bytes to a sleeping process\n", periodMs,
                alone, handing, size);
    return handing < 0 ? 1 : 0;
}
