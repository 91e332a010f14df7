#pragma once
// What the test sound server's sink plays, recorded from its monitor by parec: 44.1 kHz stereo, signed 16-bit.

#include "support/ScratchDir.h"

#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// parec on the test sink's monitor into a file; stopped by its own PID.
class CMonitorRecording
{
  public:
    explicit CMonitorRecording(std::string path) : m_path(std::move(path))
    {
        m_pid = fork();
        if (m_pid == 0) {
            const int fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || dup2(fd, 1) < 0)
                _exit(127);
            execlp("parec", "parec", "--device=kestrofon_null.monitor", "--raw", "--format=s16le", "--rate=44100",
                   "--channels=2", "--latency-msec=20", static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~CMonitorRecording() { Stop(); }
    CMonitorRecording(const CMonitorRecording &) = delete;
    CMonitorRecording &operator=(const CMonitorRecording &) = delete;

    // Ends the recording (once) and returns the samples recorded, interleaved.
    std::vector<std::int16_t> Stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        const std::string bytes = ReadBytes(m_path);
        std::vector<std::int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

  private:
    std::string m_path;
    pid_t m_pid = -1;
};
