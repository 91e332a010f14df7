// The media service measured on ALSA's "default" device of the test sound server (run under
// scripts/with-sound-server.sh, whose default source is the null sink's monitor):
//   1. CPU seconds to play the same 60 seconds with the service and with "mpg123 -o alsa", and their ratio
//      (goal: at most 1.2x mpg123's);
//   2. the error between the reported position and the sample actually played out by the sink, found by
//      recording the sink's monitor and locating the track's first sound in it (goal: under 30 ms). Shown
//      from 1 s into the track and from 2 s: the test server answers a new stream's first buffer with a pause
//      of about a second before it asks for more, and PulseAudio's ALSA plugin reports no delay until its
//      first timing update, so the first readings after that pause show the plugin's error;
//   3. the time from a play from N ms to the first sample of N handed to the output: the first play after
//      open (which opens the output), seeks while playing and while paused (goal: under 20 ms);
//   4. the length scan when opening a 60-minute file, own buffered reader against libmpg123's reader.
// Options: --rounds N (of part 1, default 1), --seconds-position S (length of part 2, default 20), --skip-mpg123,
// --skip-cpu (parts 2 to 4 only).
#include "platform/files/BufferedFile.h"
#include "platform/media/AlsaOutput.h"
#include "platform/media/DecoderRegistry.h"
#include "platform/media/MediaCodes.h"
#include "platform/media/MediaService.h"

#include <alsa/asoundlib.h>
#include <mpg123.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char **environ;

namespace
{

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kCpuGoalRatio = 1.2;
constexpr double kPositionGoalMs = 30.0;
constexpr double kLatencyGoalMs = 20.0;
constexpr int kOnsetThreshold = 300; // first sample louder than this marks the start of the sound

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double CpuSeconds(const rusage &u)
{
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Max(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

long PositionMs(const IPlayback &service)
{
    const SPlaybackStatus status = service.Status();
    return status.mode == kMediaModeNotOpen ? -1 : static_cast<long>(status.positionMs);
}

// A file of copies of one MP3 (a fixture made without an Info header, so the copies join seamlessly).
void Concatenate(const std::string &from, int copies, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream out(to, std::ios::binary);
    for (int i = 0; i < copies; ++i)
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Passes everything on to ALSA and notes when the first frames after Arm() are handed over.
class CTimingOutput final : public IAudioOutput
{
  public:
    void Arm()
    {
        m_armed.store(true);
        m_first.store(Clock::time_point{}.time_since_epoch().count());
    }
    Clock::time_point FirstWrite() const { return Clock::time_point(Clock::duration(m_first.load())); }

    int Open(unsigned rate, unsigned channels) override { return m_alsa.Open(rate, channels); }
    void Close() override { m_alsa.Close(); }
    long Write(const std::int16_t *samples, std::size_t frames) override
    {
        const long n = m_alsa.Write(samples, frames);
        if (n > 0 && m_armed.exchange(false))
            m_first.store(Clock::now().time_since_epoch().count());
        return n;
    }
    int Wait(int wakeFd, int timeoutMs) override { return m_alsa.Wait(wakeFd, timeoutMs); }
    long Delay() override { return m_alsa.Delay(); }
    bool Running() override { return m_alsa.Running(); }
    void Flush() override { m_alsa.Flush(); }
    long Drop() override { return m_alsa.Drop(); }

  private:
    CAlsaOutput m_alsa;
    std::atomic<bool> m_armed{false};
    std::atomic<Clock::rep> m_first{0};
};

// Part 1: the service, polled once a second as the player does.
double ServiceCpu(const std::string &path, double &playedSeconds)
{
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = Clock::now();
    CMediaService service;
    if (service.Open(path) != kMediaOk || service.Play(0, nullptr) != kMediaOk)
        return -1;
    while (service.Mode() == kMediaModePlaying) {
        std::this_thread::sleep_for(1s);
        PositionMs(service);
    }
    service.Close();
    playedSeconds = Ms(Clock::now() - start) / 1000;
    getrusage(RUSAGE_SELF, &after);
    return CpuSeconds(after) - CpuSeconds(before);
}

double Mpg123Cpu(const std::string &path, double &playedSeconds)
{
    std::string a0 = "mpg123", a1 = "-q", a2 = "-o", a3 = "alsa", a4 = path;
    char *argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), nullptr};
    const auto start = Clock::now();
    pid_t pid = -1;
    if (posix_spawnp(&pid, "mpg123", nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    playedSeconds = Ms(Clock::now() - start) / 1000;
    return CpuSeconds(usage);
}

// Part 2: records the sink's monitor while the service plays, and compares each reported position with the
// frame that the monitor shows being played out at that moment.
struct SPositionResult {
    bool ok = false;
    std::vector<double> errors;       // reported minus played, ms
    std::vector<double> steadyErrors; // the same from 2 s into the track on
    int startReadings = 0;            // left out: taken before the recording caught up with the stream's start
};

SPositionResult PositionError(const std::string &path, int seconds)
{
    SPositionResult result;
    // Where the track's first sound lies in the track itself.
    std::unique_ptr<IDecoder> stream;
    if (OpenDecoder(path, stream) != kMediaOk)
        return result;
    const unsigned rate = stream->Rate(), channels = stream->Channels();
    std::int64_t onsetInTrack = -1;
    {
        std::vector<std::int16_t> buffer(4096 * channels);
        std::int64_t frame = 0;
        while (onsetInTrack < 0) {
            const long n = stream->Read(buffer.data(), 4096);
            if (n <= 0)
                return result;
            for (long i = 0; i < n * static_cast<long>(channels) && onsetInTrack < 0; ++i)
                if (std::abs(buffer[static_cast<std::size_t>(i)]) > kOnsetThreshold)
                    onsetInTrack = frame + i / static_cast<long>(channels);
            frame += n;
        }
    }

    snd_pcm_t *capture = nullptr;
    if (snd_pcm_open(&capture, "default", SND_PCM_STREAM_CAPTURE, 0) < 0)
        return result;
    if (snd_pcm_set_params(capture, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, channels, rate, 1, 20000) < 0) {
        snd_pcm_close(capture);
        return result;
    }
    CMediaService service;
    if (service.Open(path) != kMediaOk) {
        snd_pcm_close(capture);
        return result;
    }

    std::atomic<bool> stop{false};
    std::thread recorder([&] {
        std::vector<std::int16_t> buffer(441 * channels);
        std::int64_t captured = 0, onsetInCapture = -1;
        bool caughtUp = false;
        snd_pcm_start(capture);
        while (!stop.load()) {
            const snd_pcm_sframes_t n = snd_pcm_readi(capture, buffer.data(), 441);
            if (n < 0) {
                if (snd_pcm_recover(capture, static_cast<int>(n), 1) < 0)
                    return;
                continue;
            }
            snd_pcm_sframes_t waiting = 0;
            if (snd_pcm_delay(capture, &waiting) < 0)
                waiting = 0;
            if (onsetInCapture < 0) {
                for (long i = 0; i < n * static_cast<long>(channels); ++i)
                    if (std::abs(buffer[static_cast<std::size_t>(i)]) > kOnsetThreshold) {
                        onsetInCapture = captured + i / static_cast<long>(channels);
                        break;
                    }
            }
            captured += n;
            if (onsetInCapture < 0 || service.Mode() != kMediaModePlaying)
                continue;
            // The newest frame the source holds is being played out now.
            const std::int64_t played = onsetInTrack + (captured + waiting - 1 - onsetInCapture);
            const long reported = PositionMs(service);
            // At its start a stream is taken by the sink in a burst, ahead of the sink's clock, so the monitor
            // leads what is played out until the recording has caught up with it; readings count from then.
            if (waiting < static_cast<snd_pcm_sframes_t>(rate / 50))
                caughtUp = true;
            if (caughtUp && played > static_cast<std::int64_t>(rate)) {
                const double error = static_cast<double>(reported) - static_cast<double>(played) * 1000.0 / rate;
                result.errors.push_back(error);
                if (played >= 2 * static_cast<std::int64_t>(rate))
                    result.steadyErrors.push_back(error);
            } else {
                ++result.startReadings;
            }
        }
    });
    std::this_thread::sleep_for(300ms); // the recording runs before the sound starts
    service.Play(0, nullptr);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop.store(true);
    recorder.join();
    service.Close();
    snd_pcm_close(capture);
    result.ok = !result.errors.empty();
    return result;
}

// Part 3.
struct SLatency {
    std::vector<double> firstPlay, seekPlaying, seekPaused;
};

SLatency Latency(const std::string &path)
{
    SLatency result;
    auto owned = std::make_unique<CTimingOutput>();
    CTimingOutput *timing = owned.get();
    CMediaService service(std::move(owned));
    std::mt19937 random(42);
    std::uniform_int_distribution<int> target(0, 55000);
    auto timePlay = [&](std::vector<double> &into) {
        const auto from = static_cast<std::uint32_t>(target(random));
        timing->Arm();
        const auto start = Clock::now();
        if (service.Play(from, nullptr) == kMediaOk && timing->FirstWrite() != Clock::time_point{})
            into.push_back(Ms(timing->FirstWrite() - start));
    };
    for (int i = 0; i < 5; ++i) {
        service.Open(path);
        timePlay(result.firstPlay);
        std::this_thread::sleep_for(100ms);
        service.Close();
    }
    service.Open(path);
    timePlay(result.firstPlay);
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(150ms);
        timePlay(result.seekPlaying);
    }
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(100ms);
        service.Pause();
        std::this_thread::sleep_for(50ms);
        timePlay(result.seekPaused);
    }
    service.Close();
    return result;
}

// Part 4: the length scan alone, with each reader, best of a few runs after a first one warms the cache.
double ScanWithOwnReader(const std::string &path)
{
    double best = 1e9;
    for (int i = 0; i < 4; ++i) {
        const auto start = Clock::now();
        std::unique_ptr<IDecoder> stream;
        if (OpenDecoder(path, stream) != kMediaOk)
            return -1;
        best = std::min(best, Ms(Clock::now() - start));
    }
    return best;
}

double ScanWithLibraryReader(const std::string &path)
{
    double best = 1e9;
    for (int i = 0; i < 4; ++i) {
        const auto start = Clock::now();
        int err = 0;
        mpg123_handle *mh = mpg123_new(nullptr, &err);
        mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
        mpg123_param(mh, MPG123_INDEX_SIZE, -1000, 0.0);
        long rate = 0;
        int channels = 0, encoding = 0;
        const bool ok = mpg123_open(mh, path.c_str()) == MPG123_OK &&
                        mpg123_getformat(mh, &rate, &channels, &encoding) == MPG123_OK &&
                        mpg123_scan(mh) == MPG123_OK && mpg123_length(mh) > 0;
        mpg123_delete(mh);
        if (!ok)
            return -1;
        best = std::min(best, Ms(Clock::now() - start));
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    int positionSeconds = 20;
    bool skipMpg123 = false, skipCpu = false;
    int rounds = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds-position" && i + 1 < argc) {
            positionSeconds = std::max(3, std::atoi(argv[++i]));
        } else if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--skip-mpg123") {
            skipMpg123 = true;
        } else if (arg == "--skip-cpu") {
            skipCpu = skipMpg123 = true;
        } else {
            std::fprintf(stderr,
                         "usage: media_bench [--rounds N] [--seconds-position S] [--skip-mpg123] [--skip-cpu]\n");
            return 2;
        }
    }
    const char *fixtures = std::getenv("KESTROFON_FIXTURES");
    const std::string source = std::string(fixtures ? fixtures : KESTROFON_FIXTURES_DIR) + "/long-cbr128.mp3";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kestrofon-media-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string minute = (dir / "minute.mp3").string();
    const std::string hour = (dir / "hour.mp3").string();
    Concatenate(source, 6, minute); // 6 x 10.03 s
    Concatenate(source, 359, hour); // 60.0 minutes
    int failures = 0;

    {
        CMediaService probe;
        if (probe.Open(minute) != kMediaOk || probe.Play(59000, nullptr) != kMediaOk) {
            std::fprintf(stderr, "media_bench: cannot play on ALSA \"default\"; run under "
                                 "scripts/with-sound-server.sh\n");
            std::filesystem::remove_all(dir);
            return 1;
        }
    }

    if (!skipCpu) {
        // Rounds alternate the two players, so that a busy spell of the machine falls on both alike.
        std::printf("1. CPU to play the same file (%.1f s) into the sound server, %d round(s)\n", 6 * 10.031, rounds);
        std::vector<double> serviceCpus, mpgCpus;
        for (int round = 0; round < rounds; ++round) {
            double wall = 0;
            serviceCpus.push_back(ServiceCpu(minute, wall));
            std::printf("   media service      %6.3f s CPU over %.1f s\n", serviceCpus.back(), wall);
            std::fflush(stdout);
            if (skipMpg123)
                continue;
            const double mpgCpu = Mpg123Cpu(minute, wall);
            if (mpgCpu <= 0) {
                std::printf("   mpg123 -o alsa     failed to run\n");
                ++failures;
                break;
            }
            mpgCpus.push_back(mpgCpu);
            std::printf("   mpg123 -o alsa     %6.3f s CPU over %.1f s\n", mpgCpu, wall);
            std::fflush(stdout);
        }
        if (!mpgCpus.empty()) {
            const double ratio = Median(serviceCpus) / Median(mpgCpus);
            std::printf("   median %.3f s vs %.3f s: ratio %.2fx  (goal: at most %.1fx) %s\n", Median(serviceCpus),
                        Median(mpgCpus), ratio, kCpuGoalRatio, ratio <= kCpuGoalRatio ? "met" : "MISSED");
            failures += ratio > kCpuGoalRatio;
        }
    }
    std::fflush(stdout);

    const SPositionResult position = PositionError(minute, positionSeconds);
    if (!position.ok) {
        std::printf("2. Position error: no recording of the sink's monitor\n");
        ++failures;
    } else {
        std::printf("2. Position error, reported minus played out, over %d s of play (%d readings at the start left "
                    "out)\n",
                    positionSeconds, position.startReadings);
        auto row = [&](const char *name, const std::vector<double> &errors) {
            std::vector<double> magnitudes;
            double sum = 0;
            for (double e : errors) {
                sum += e;
                magnitudes.push_back(std::fabs(e));
            }
            std::sort(magnitudes.begin(), magnitudes.end());
            const double worst = magnitudes.empty() ? 0 : magnitudes.back();
            const double p99 = magnitudes.empty() ? 0 : magnitudes[magnitudes.size() * 99 / 100];
            std::printf("   %-16s %5zu readings: mean %+.1f ms, 99%% within %.1f ms, max |e| %.1f ms  (goal: under "
                        "%.0f ms) %s\n",
                        name, errors.size(), errors.empty() ? 0 : sum / static_cast<double>(errors.size()), p99, worst,
                        kPositionGoalMs, !errors.empty() && worst < kPositionGoalMs ? "met" : "MISSED");
            return !errors.empty() && worst < kPositionGoalMs;
        };
        row("from 1 s", position.errors);
        failures += !row("from 2 s", position.steadyErrors);
    }

    const SLatency latency = Latency(minute);
    std::printf("3. From a play from N ms to the first sample of N handed to the output\n");
    const struct {
        const char *name;
        const std::vector<double> &values;
    } rows[] = {{"first play after open", latency.firstPlay},
                {"seek while playing", latency.seekPlaying},
                {"play while paused", latency.seekPaused}};
    for (const auto &row : rows) {
        std::printf("   %-22s median %6.2f ms, max %6.2f ms over %zu  (goal: under %.0f ms) %s\n", row.name,
                    Median(row.values), Max(row.values), row.values.size(), kLatencyGoalMs,
                    !row.values.empty() && Max(row.values) < kLatencyGoalMs ? "met" : "MISSED");
        failures += row.values.empty() || Max(row.values) >= kLatencyGoalMs;
    }

    const double own = ScanWithOwnReader(hour), library = ScanWithLibraryReader(hour);
    std::printf("4. Opening a 60-minute file (length scan), best of 4 warm runs\n");
    std::printf("   own %zu KiB reader %.1f ms, libmpg123's reader %.1f ms (%.1fx faster)\n",
                CBufferedFile::kBufferSize / 1024, own, library, own > 0 ? library / own : 0.0);

    std::filesystem::remove_all(dir);
    return failures == 0 ? 0 : 3;
}
