#pragma once

// A PulseAudio server of the test's own, with a null sink as its default, that the test may stop (SIGSTOP),
// resume, kill and start again without disturbing anything else: scripts/with-sound-server.sh serves a whole
// test run, and stopping that one would hold every other test that plays. The server lives in a runtime folder
// of its own; this process's environment points ALSA's pulse plugin and pactl at it from construction on, so
// a test program that uses it uses no other server.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char **environ;

namespace testsupport
{

class CPrivateSoundServer
{
  public:
    static constexpr const char *kSink = "kestrofon_private";

    CPrivateSoundServer()
    {
        char pattern[] = "/tmp/kestrofon-private-sound.XXXXXX";
        if (mkdtemp(pattern))
            m_runtime = pattern;
        setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
        setenv("PULSE_RUNTIME_PATH", (m_runtime + "/pulse").c_str(), 1);
        setenv("PULSE_STATE_PATH", (m_runtime + "/state").c_str(), 1);
        setenv("PULSE_SERVER", ("unix:" + m_runtime + "/native").c_str(), 1);
        setenv("PULSE_COOKIE", (m_runtime + "/cookie").c_str(), 1);
        m_started = Start();
    }
    ~CPrivateSoundServer()
    {
        Kill();
        std::error_code ignored;
        std::filesystem::remove_all(m_runtime, ignored);
    }
    CPrivateSoundServer(const CPrivateSoundServer &) = delete;
    CPrivateSoundServer &operator=(const CPrivateSoundServer &) = delete;

    // Whether the server came up at construction.
    bool Started() const { return m_started; }

    // Starts the server and waits until it answers with its sink as the default; false if it does not.
    bool Start()
    {
        const std::string log = "--log-target=file:" + m_runtime + "/pulse.log";
        const std::string sink = std::string("--load=module-null-sink sink_name=") + kSink;
        const std::string native = "--load=module-native-protocol-unix socket=" + m_runtime + "/native auth-anonymous=1";
        std::vector<std::string> args = {"pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1",
                                         "--use-pid-file=no", "--disallow-exit", log, sink, native};
        std::vector<char *> argv;
        for (std::string &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&m_pid, "pulseaudio", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            m_pid = -1;
            return false;
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (Pactl("info").find("Server Name") != std::string::npos)
                return !Pactl(std::string("set-default-sink ") + kSink + " && echo ok").empty();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    void Stop() { Signal(SIGSTOP); }
    void Resume() { Signal(SIGCONT); }
    // Ends the server at once, as a crash would: no goodbye to its clients.
    void Kill()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    // The sink's raw volume per channel, e.g. {65536, 65536}; empty when the server does not answer.
    std::vector<std::uint32_t> Volumes() const
    {
        const std::string output = Pactl(std::string("get-sink-volume ") + kSink);
        std::vector<std::uint32_t> volumes;
        // "Volume: front-left: 65536 / 100% / 0.00 dB,   front-right: ..."
        for (std::size_t at = output.find(": "); at != std::string::npos; at = output.find(": ", at + 1)) {
            char *end = nullptr;
            const unsigned long value = std::strtoul(output.c_str() + at + 2, &end, 10);
            if (end != output.c_str() + at + 2 && std::string_view(end).starts_with(" /"))
                volumes.push_back(static_cast<std::uint32_t>(value));
        }
        return volumes;
    }
    void SetVolumes(const std::string &channels) const
    {
        Pactl(std::string("set-sink-volume ") + kSink + " " + channels);
    }

  private:
    void Signal(int signal) const
    {
        if (m_pid > 0)
            kill(m_pid, signal);
    }
    static std::string Pactl(const std::string &arguments)
    {
        const std::string command = "pactl " + arguments + " 2>/dev/null";
        std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), &pclose);
        if (!pipe)
            return {};
        std::string output;
        char buffer[256];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
            output.append(buffer, got);
        return output;
    }

    std::string m_runtime;
    pid_t m_pid = -1;
    bool m_started = false;
};

} // namespace testsupport
