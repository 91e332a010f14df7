// Times DescribeTrack over a few files (the files in the page cache: what a
// list shown again costs; a cold disk adds its seeks). The first call loads
// the reader module and is timed apart.

#include "trackinfo/TrackDescription.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

void Report(const char *name, std::vector<double> micros)
{
    std::sort(micros.begin(), micros.end());
    // Truncates to a lower rank instead of interpolating: for 1200 samples p95 is index 1139 (0.95
    // * 1199 = 1139.05). There must be at least one sample, since size() - 1 wraps on an empty
    // vector.
    const auto at = [&](double q) { return micros[static_cast<std::size_t>(q * double(micros.size() - 1))]; };
    std::printf("%-22s median %8.1f us   p95 %8.1f us   max %8.1f us   (%zu calls)\n", name, at(0.5), at(0.95),
                micros.back(), micros.size());
}
} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> files(argv + 1, argv + argc);
    // Without arguments the six fixtures stand in, so files.front() and the percentiles below have
    // something to work on.
    if (files.empty())
        for (const char *name : {"v1-only", "v2-only", "both", "untagged", "cyrillic", "picture"})
            files.push_back(std::string(KESTROFON_FIXTURES_DIR) + "/tags/" + name + ".mp3");

    const auto first = Clock::now();
    const STrackDescription d = DescribeTrack(files.front());
    std::printf("first call (loads the module): %.1f us, \"%s\"\n", Micros(Clock::now() - first), d.title.c_str());

    for (bool picture : {false, true}) {
        std::vector<double> micros;
        for (int round = 0; round < 200; ++round) {
            // Each round goes through the whole list, so every file gives 200 samples to the same
            // pooled figures.
            for (const std::string &file : files) {
                const auto start = Clock::now();
                const STrackDescription description = DescribeTrack(file, picture);
                // The clock stops before the check below and before the description is destroyed,
                // so neither is timed. An unreadable file's time still counts.
                micros.push_back(Micros(Clock::now() - start));
                if (!description.readable)
                    std::fprintf(stderr, "describe_bench: %s cannot be read\n", file.c_str());
            }
        }
        Report(picture ? "with the picture" : "without the picture", std::move(micros));
    }
    std::printf("sizeof(STrackDescription): %zu bytes, before its texts\n", sizeof(STrackDescription));
    return 0;
}
