// What the volume readout does at every use: open an instance, read (range and value, or write a value) and
// close it again. Goal: under 5 ms for open, read, close. Also times each step of the layer underneath, to
// show where the time goes. Needs a sound server: run under scripts/with-sound-server.sh (or on a desktop).
// Prints medians and 90th percentiles of interleaved runs.
#include "platform/mixer/AlsaMixerLayer.h"
#include "volume/MasterVolume.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int kRuns = 101;
constexpr double kGoalMs = 5.0;
constexpr WaveFormat kProbeFormat{kWaveFormatPcm, 1, 22050, 44100, 2, 16};

double TimeMs(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

struct Measure {
    const char *name;
    std::function<void()> work;
    std::vector<double> times;
};

} // namespace

int main()
{
    CAlsaMixerLayer layer;
    std::uint32_t sink = 0;
    bool ok = true;

    {
        CMasterVolume probe(layer);
        if (!probe.IsAvailable()) {
            std::fprintf(stderr, "volume_bench: no master volume here; run under scripts/with-sound-server.sh\n");
            return 1;
        }
        sink = probe.GetVolume();
    }

    std::unique_ptr<CMixerDevice> device;
    std::vector<Measure> measures = {
        {"open, read range and value, close",
         [&] {
             CMasterVolume volume(layer);
             sink += volume.GetMinimum() + volume.GetMaximum() + volume.GetVolume();
             ok = ok && volume.IsAvailable();
         },
         {}},
        {"open, write value, close",
         [&] {
             CMasterVolume volume(layer);
             volume.SetVolume(32768);
         },
         {}},
        {"  layer: device count", [&] { sink += layer.DeviceCount(); }, {}},
        {"  layer: probe default output", [&] { ok = ok && layer.DefaultOutputMixer(kProbeFormat, sink) == 0; }, {}},
        {"  layer: open mixer", [&] { ok = ok && layer.Open(CAlsaMixerLayer::kDefaultMixerId, device) == 0; }, {}},
        {"  layer: close mixer", [&] { device.reset(); }, {}},
        // The probe and the opening of the mixer, one after the other and overlapped, with the closing.
        {"  layer: probe, then open; close",
         [&] {
             ok = ok && layer.CMixerLayer::OpenDefaultOutputMixer(kProbeFormat, sink, device) == 0;
             device.reset();
         },
         {}},
        {"  layer: probe and open at once; close",
         [&] {
             ok = ok && layer.OpenDefaultOutputMixer(kProbeFormat, sink, device) == 0;
             device.reset();
         },
         {}},
    };

    for (int run = 0; run < kRuns; ++run)
        for (Measure &measure : measures)
            measure.times.push_back(TimeMs(measure.work));
    if (!ok) {
        std::fprintf(stderr, "volume_bench: a step failed during the runs\n");
        return 1;
    }

    std::printf("%-40s %10s %10s   (%d runs)\n", "", "median ms", "p90 ms", kRuns);
    for (const Measure &measure : measures)
        std::printf("%-40s %10.3f %10.3f\n", measure.name, Percentile(measure.times, 0.5),
                    Percentile(measure.times, 0.9));
    const double median = Percentile(measures[0].times, 0.5);
    std::printf("goal: open, read, close under %.1f ms: %s (median %.3f ms)\n", kGoalMs,
                median < kGoalMs ? "met" : "MISSED", median);
    return 0;
}
