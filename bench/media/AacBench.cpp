// The AAC decoder's cost: CPU time per second of audio to decode a 60-second AAC file (44.1 kHz stereo, made by
// FFmpeg's own encoder from pink noise) whole through the registry and the FFmpeg module, against the same file
// decoded by `ffmpeg -f s16le` (the peer: the same libraries; its start-up, measured on a file of a tenth of a
// second, taken off, as it costs more than a minute's decoding) and the same audio as an
// MP3 through the MPEG decoder; and the time to open such a file and to seek in it. Run on demand:
//   build/bin/aac_bench [ROUNDS]     (default 10 rounds of each)
// Needs sox, ffmpeg and lame.
#include "platform/media/DecoderRegistry.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace
{

constexpr double kSeconds = 60.0;

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double ChildrenCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool Run(const std::string &command)
{
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// CPU microseconds per second of audio to open and decode path whole, over rounds.
double DecodeCost(const std::string &path, int rounds)
{
    double cpu = 0, audio = 0;
    std::vector<std::int16_t> buffer(4096 * 2);
    for (int r = 0; r < rounds; ++r) {
        const double start = CpuSeconds();
        std::unique_ptr<IDecoder> decoder;
        if (OpenDecoder(path, decoder) != 0)
            return -1;
        long frames = 0;
        for (long n; (n = decoder->Read(buffer.data(), 4096)) > 0;)
            frames += n;
        cpu += CpuSeconds() - start;
        audio += static_cast<double>(frames) / decoder->Rate();
    }
    return cpu / audio * 1e6;
}

// CPU seconds of one `ffmpeg -f s16le` of path to /dev/null, the child's, as the mean over rounds.
double FfmpegSeconds(const std::string &path, int rounds)
{
    const double start = ChildrenCpuSeconds();
    for (int r = 0; r < rounds; ++r)
        if (!Run("ffmpeg -nostdin -v error -threads 1 -i '" + path + "' -f s16le -y /dev/null"))
            return -1;
    return (ChildrenCpuSeconds() - start) / rounds;
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kestrofon-aac-bench";
    std::filesystem::create_directories(dir);
    const std::string wav = (dir / "noise.wav").string(), m4a = (dir / "noise.m4a").string(),
                      mp3 = (dir / "noise.mp3").string(), blip = (dir / "blip.m4a").string();
    if (!Run("sox -r 44100 -n -c 2 -b 16 '" + wav + "' synth 60 pinknoise tremolo 2 40 lowpass 12000 gain -8") ||
        !Run("ffmpeg -nostdin -v error -y -i '" + wav + "' -c:a aac -b:a 192k '" + m4a + "'") ||
        !Run("lame --quiet -b 192 '" + wav + "' '" + mp3 + "'") ||
        !Run("ffmpeg -nostdin -v error -y -i '" + wav + "' -t 0.1 -c:a aac -b:a 192k '" + blip + "'")) {
        std::fprintf(stderr, "aac_bench: cannot make the files (needs sox, ffmpeg and lame)\n");
        return 1;
    }
    std::printf("60 s of pink noise, 44.1 kHz stereo, 192 kb/s; %d rounds each\n", rounds);
    const double aac = DecodeCost(m4a, rounds);
    const double whole = FfmpegSeconds(m4a, rounds), startUp = FfmpegSeconds(blip, rounds);
    const double peer = (whole - startUp) / kSeconds * 1e6;
    const double mpeg = DecodeCost(mp3, rounds);
    if (aac < 0 || whole < 0 || startUp < 0 || mpeg < 0) {
        std::fprintf(stderr, "aac_bench: a decode failed\n");
        return 1;
    }
    std::printf("  %-40s %8.1f us CPU per second of audio (%.3f %% of a core)\n", "AAC, FFmpeg module", aac, aac / 1e4);
    std::printf("  %-40s %8.1f us CPU per second of audio (ours %.2fx; its start-up of %.0f ms taken off)\n",
                "AAC, ffmpeg -f s16le (peer)", peer, aac / peer, startUp * 1e3);
    std::printf("  %-40s %8.1f us CPU per second of audio\n", "MP3 of the same audio, MPEG decoder", mpeg);

    // The open (the module is loaded by the first open above) and seeks to random frames.
    std::unique_ptr<IDecoder> decoder;
    const auto wall = [] { return std::chrono::steady_clock::now(); };
    const auto opened = wall();
    if (OpenDecoder(m4a, decoder) != 0)
        return 1;
    const double openMs = std::chrono::duration<double, std::milli>(wall() - opened).count();
    std::mt19937 random(7);
    std::vector<std::int16_t> buffer(1024 * 2);
    const int seeks = 200;
    const auto seeking = wall();
    for (int i = 0; i < seeks; ++i) {
        decoder->Seek(std::uniform_int_distribution<std::int64_t>(0, decoder->LengthFrames() - 1)(random));
        decoder->Read(buffer.data(), 1024);
    }
    const double seekMs = std::chrono::duration<double, std::milli>(wall() - seeking).count() / seeks;
    std::printf("  open %.2f ms; seek and the first 1024 frames after it %.2f ms\n", openMs, seekMs);
    std::filesystem::remove_all(dir);
    return 0;
}
