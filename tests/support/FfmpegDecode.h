#pragma once
// A file decoded by FFmpeg's own command, the reference for the AAC decoder's tests.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// What `ffmpeg -f s16le` decodes from the file, mixed to channels, cut to frames: it leaves the encoder's padding
// at the end, which the file's edit list says to take off. Empty when ffmpeg cannot be run.
inline std::vector<std::int16_t> FfmpegDecode(const std::string &path, unsigned channels, std::int64_t frames)
{
    const std::string command =
        "ffmpeg -nostdin -v error -i '" + path + "' -ac " + std::to_string(channels) + " -f s16le -";
    std::vector<std::int16_t> out;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    std::int16_t buffer[8192];
    std::size_t n = 0;
    while ((n = std::fread(buffer, sizeof buffer[0], sizeof buffer / sizeof buffer[0], pipe)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    pclose(pipe);
    out.resize(std::min(out.size(), static_cast<std::size_t>(frames) * channels));
    return out;
}
