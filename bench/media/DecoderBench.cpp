// What each decoder costs: CPU time per second of audio, decoding a file of each format from start to end
// through the decoder seam, as the playback device reads it. The files are made by
// tests/fixtures/make-format-files.sh (3.3 s of band-limited noise, 44.1 kHz stereo; Opus at 48 kHz), and MPEG
// is the 128 kbit/s fixture beside them. Run on demand:
//   build/bin/decoder_bench [PASSES]     (default 200 decodes of each file)
#include "platform/media/DecoderRegistry.h"
#include "platform/media/MediaCodes.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// CPU microseconds per second of audio over passes decodes of the whole file, open included; -1 on failure.
double DecodeCost(const std::string &path, int passes)
{
    std::vector<std::int16_t> block(4096 * 2);
    double audioSeconds = 0;
    const double start = CpuSeconds();
    for (int pass = 0; pass < passes; ++pass) {
        std::unique_ptr<IDecoder> decoder;
        if (OpenDecoder(path, decoder) != kMediaOk)
            return -1;
        long frames = 0;
        for (long got; (got = decoder->Read(block.data(), 4096)) > 0;)
            frames += got;
        audioSeconds += static_cast<double>(frames) / decoder->Rate();
    }
    return (CpuSeconds() - start) / audioSeconds * 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    const int passes = argc > 1 ? std::atoi(argv[1]) : 200;
    if (passes <= 0) {
        std::fprintf(stderr, "usage: decoder_bench [PASSES]\n");
        return 2;
    }
    char dir[] = "/tmp/kestrofon-decoder-bench.XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        std::perror("decoder_bench: mkdtemp");
        return 1;
    }
    const std::string fixtures = KESTROFON_FIXTURES_DIR;
    const std::string make = fixtures + "/make-format-files.sh " + dir + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "decoder_bench: make-format-files.sh failed (needs sox, flac, vorbis-tools, opus-tools)\n");
        return 1;
    }
    std::printf("decoder   CPU us per second of audio (%d decodes of each file)\n", passes);
    const struct {
        const char *name;
        std::string path;
    } files[] = {
        {"WAV", std::string(dir) + "/music.wav"},        {"FLAC", std::string(dir) + "/music.flac"},
        {"Vorbis", std::string(dir) + "/music.ogg"},     {"Opus", std::string(dir) + "/music.opus"},
        {"MPEG", fixtures + "/mpeg1-l3-cbr128.mp3"},
    };
    int status = 0;
    for (const auto &file : files) {
        const double cost = DecodeCost(file.path, passes);
        if (cost < 0) {
            std::printf("%-8s  failed to open %s\n", file.name, file.path.c_str());
            status = 1;
            continue;
        }
        std::printf("%-8s  %8.0f\n", file.name, cost);
    }
    std::system((std::string("rm -rf ") + dir).c_str());
    return status;
}
