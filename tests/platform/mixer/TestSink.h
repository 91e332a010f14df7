#pragma once

// The test sound server's sink, driven with pactl as another program would drive it, and a count of this
// process's open descriptors. For the tests that run under scripts/with-sound-server.sh.

#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace testsink
{

inline constexpr const char *kSink = "kestrofon_null";

// Runs pactl with fixed arguments and gives its output; empty when it failed.
inline std::string Pactl(const std::string &arguments)
{
    const std::string command = "pactl " + arguments + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), &pclose);
    if (!pipe)
        return {};
    std::string output;
    char buffer[256];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        output.append(buffer, got);
    return output;
}

// The sink's raw volume per channel, e.g. {65536, 65536}.
inline std::vector<std::uint32_t> Volumes()
{
    const std::string output = Pactl(std::string("get-sink-volume ") + kSink);
    // "Volume: front-left: 65536 / 100% / 0.00 dB,   front-right: ..."
    static const std::regex channel(R"(:\s*(\d+)\s*/)");
    std::vector<std::uint32_t> volumes;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), channel); it != std::sregex_iterator(); ++it)
        volumes.push_back(static_cast<std::uint32_t>(std::stoul((*it)[1].str())));
    return volumes;
}

// Sets the sink's volume; each argument is a channel's volume in pactl's terms ("30%", "12345").
inline void SetVolumes(const std::string &channels)
{
    Pactl(std::string("set-sink-volume ") + kSink + " " + channels);
}

inline bool Muted()
{
    return Pactl(std::string("get-sink-mute ") + kSink).find("yes") != std::string::npos;
}

inline void SetMuted(bool muted)
{
    Pactl(std::string("set-sink-mute ") + kSink + (muted ? " 1" : " 0"));
}

// Puts the sink's volume and mute back as they were, so tests do not affect each other.
class CSinkRestorer
{
  public:
    CSinkRestorer() : m_volumes(Volumes()), m_muted(Muted()) {}
    ~CSinkRestorer()
    {
        std::string channels;
        for (std::uint32_t volume : m_volumes)
            channels += " " + std::to_string(volume);
        if (!channels.empty())
            SetVolumes(channels.substr(1));
        SetMuted(m_muted);
    }
    CSinkRestorer(const CSinkRestorer &) = delete;
    CSinkRestorer &operator=(const CSinkRestorer &) = delete;

  private:
    std::vector<std::uint32_t> m_volumes;
    bool m_muted;
};

// Descriptors this process holds open.
inline int OpenDescriptors()
{
    int count = 0;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

} // namespace testsink
