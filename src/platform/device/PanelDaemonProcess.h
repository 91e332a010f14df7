#pragma once

#include <csignal>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// Runs kestrofon-paneld as a child process, for tests, benchmarks and scripts that need a panel device:
// its standard input and output are pipes to this process (key names in, log lines out); its standard
// error is inherited. The destructor stops the child. Read the log lines of a daemon started with --log:
// once the pipe is full, the daemon waits for its reader.
//
// Every wait is bounded by the timeout given. Not thread-safe.
class CPanelDaemonProcess
{
  public:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    CPanelDaemonProcess() = default;
    ~CPanelDaemonProcess();
    CPanelDaemonProcess(const CPanelDaemonProcess &) = delete;
    CPanelDaemonProcess &operator=(const CPanelDaemonProcess &) = delete;

    // Starts program with the arguments; environment holds variables set (or, with an empty value,
    // removed) for the child only. False when it cannot be started or one is already running.
    bool Start(const std::string &program, const std::vector<std::string> &arguments,
               const Environment &environment = {});
    // Waits until a client can connect to the socket at path; false when the child ends first or the
    // time runs out.
    bool WaitForSocket(const std::string &path, int timeoutMs = 5000);
    // Writes one line to the child's standard input.
    bool WriteLine(const std::string &line);
    // The next line of the child's standard output without its line end; nothing on timeout or at its end.
    std::optional<std::string> ReadLine(int timeoutMs = 5000);
    // Sends the signal, waits up to five seconds and then kills. Returns the exit code, 128 + the signal
    // number when a signal ended it, or -1 when nothing was running.
    int Stop(int signal = SIGTERM);
    // Waits for the child to end by itself; its exit code as Stop gives it, nothing on timeout.
    std::optional<int> Wait(int timeoutMs = 5000);
    bool Running();
    pid_t Pid() const { return m_pid; }

    // $KESTROFON_BIN_DIR/kestrofon-paneld when that is set, else kestrofon-paneld beside this program.
    static std::string DefaultProgram();

  private:
    static int DecodeStatus(int status);
    void ClosePipes();

    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    std::string m_buffer;
    int m_exit = -1;
};
