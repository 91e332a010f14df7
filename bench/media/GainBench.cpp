// The cost of the ReplayGain stage: CPU time per second of 44.1 kHz stereo audio for each kind of stage (none,
// a cut, a raise capped by a peak, a raise through the limiter on a loud signal), on its own and as a share of
// decoding the same audio with libmpg123 through CMpegStream, which applies it. Run on demand:
//   build/bin/gain_bench [SECONDS]     (default 600 seconds of audio per stage)
#include "platform/media/DecoderRegistry.h"
#include "platform/media/ReplayGain.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr unsigned kRate = 44100;

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// One second of a 440 Hz tone at the level given, stereo.
std::vector<std::int16_t> Tone(double level)
{
    std::vector<std::int16_t> samples(2 * kRate);
    for (unsigned i = 0; i < kRate; ++i)
        samples[2 * i] = samples[2 * i + 1] =
            static_cast<std::int16_t>(std::lround(level * 32767 * std::sin(2 * M_PI * 440 * i / kRate)));
    return samples;
}

// CPU microseconds per second of audio for the stage over a second of source applied seconds times, in chunks
// of the device's size.
double StageCost(const SGainStage &stage, const std::vector<std::int16_t> &source, int seconds)
{
    std::vector<std::int16_t> work(source.size());
    volatile std::int64_t sink = 0;
    const double start = CpuSeconds();
    for (int s = 0; s < seconds; ++s) {
        work = source;
        for (std::size_t at = 0; at < work.size(); at += 4096 * 2)
            ApplyGainStage(stage, work.data() + at, std::min<std::size_t>(4096 * 2, work.size() - at));
        sink = sink + work[s % work.size()];
    }
    const double copy = CpuSeconds();
    for (int s = 0; s < seconds; ++s) {
        work = source; // the copy alone, taken off
        sink = sink + work[s % work.size()];
    }
    const double end = CpuSeconds();
    return ((copy - start) - (end - copy)) / seconds * 1e6;
}

// CPU microseconds per second of audio to decode path whole with the stage applied.
double DecodeCost(const std::string &path, const SGainStage &stage, int rounds)
{
    double cpu = 0, audio = 0;
    std::vector<std::int16_t> buffer(4096 * 2);
    for (int r = 0; r < rounds; ++r) {
        std::unique_ptr<IDecoder> stream;
        if (OpenDecoder(path, stream) != 0)
            return -1;
        stream->SetGain(stage);
        const double start = CpuSeconds();
        long frames = 0;
        for (long n; (n = stream->Read(buffer.data(), 4096)) > 0;)
            frames += n;
        cpu += CpuSeconds() - start;
        audio += static_cast<double>(frames) / stream->Rate();
    }
    return cpu / audio * 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 600;
    const struct {
        const char *name;
        SGainStage stage;
        double level;
    } stages[] = {
        {"none", {}, 0.5},
        {"cut -6 dB", {0.5f, false}, 0.5},
        {"raise +6 dB, peak-capped", {2.0f, false}, 0.25},
        {"raise +6 dB, limiter, quiet signal", {2.0f, true}, 0.25},
        {"raise +6 dB, limiter, loud signal", {2.0f, true}, 0.8},
    };
    std::printf("gain stage alone, %d s of 44.1 kHz stereo each\n", seconds);
    for (const auto &s : stages) {
        const double us = StageCost(s.stage, Tone(s.level), seconds);
        std::printf("  %-36s %8.1f us CPU per second of audio (%.4f %% of a core)\n", s.name, us, us / 1e4);
    }
    const char *fixtures = std::getenv("KESTROFON_FIXTURES");
    const std::string file = std::string(fixtures ? fixtures : KESTROFON_FIXTURES_DIR) + "/long-cbr128.mp3";
    const int rounds = 20;
    const double plain = DecodeCost(file, {}, rounds);
    if (plain < 0) {
        std::fprintf(stderr, "gain_bench: cannot open %s\n", file.c_str());
        return 1;
    }
    std::printf("decoding %s, %d rounds\n", file.c_str(), rounds);
    std::printf("  %-36s %8.1f us CPU per second of audio\n", "no gain", plain);
    for (const SGainStage stage : {SGainStage{0.5f, false}, SGainStage{2.0f, true}}) {
        const double us = DecodeCost(file, stage, rounds);
        std::printf("  %-36s %8.1f us CPU per second of audio (%+.1f %% of decoding)\n",
                    stage.limit ? "raise +6 dB, limiter" : "cut -6 dB", us, (us - plain) / plain * 100);
    }
    return 0;
}
