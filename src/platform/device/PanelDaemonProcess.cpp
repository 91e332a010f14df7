/*
 * Spawns a child program with its standard input and output on pipes, exchanges text lines with it
 * and collects its exit code. Start fills in the process id and both pipe ends; Running reaps the
 * child without blocking and stores its code, which Wait and Stop then hand out. Deadlines use a
 * steady clock, so a change of the system time does not stretch them. Wait leaves the stored code
 * in place for a later Stop, while Stop resets it.
 */
#include "platform/device/PanelDaemonProcess.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace
{

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool CanConnect(const std::string &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equal length is refused as well, because the copy below includes the terminating zero.
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool connected = connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    close(fd);
    return connected;
}

} // namespace

CPanelDaemonProcess::~CPanelDaemonProcess()
{
    Stop();
}

std::string CPanelDaemonProcess::DefaultProgram()
{
    if (const char *dir = std::getenv("KESTROFON_BIN_DIR"); dir && *dir)
        return std::string(dir) + "/kestrofon-paneld";
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return "kestrofon-paneld";
    // readlink does not terminate its result, so the length has to be passed along.
    std::string path(self, static_cast<std::size_t>(length));
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, which leaves just the bare
    // program name.
    return path.substr(0, path.rfind('/') + 1) + "kestrofon-paneld";
}

bool CPanelDaemonProcess::Start(const std::string &program, const std::vector<std::string> &arguments,
                                const Environment &environment)
{
    if (m_pid > 0)
        return false;
    int in[2];
    int out[2];
    // Close-on-exec keeps the pipe ends themselves out of the child; the copies made by dup2 on
    // descriptors 0 and 1 lack the flag and survive the exec.
    if (pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }

    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // These pointers reach into the strings of args, so args must not change from here until the
    // spawn. The same holds for env and envp below.
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::vector<std::string> env;
    for (char **entry = environ; *entry; ++entry) {
        const std::string item(*entry);
        const std::string name = item.substr(0, item.find('='));
        bool replaced = false;
        // An inherited variable named in environment is dropped here whatever its new value; the
        // loop below adds back only those with a non-empty one, which is how an empty value
        // removes a variable.
        for (const auto &[key, value] : environment)
            replaced = replaced || key == name;
        if (!replaced)
            env.push_back(item);
    }
    for (const auto &[key, value] : environment) {
        if (!value.empty())
            env.push_back(key + "=" + value);
    }
    std::vector<char *> envp;
    for (std::string &item : env)
        envp.push_back(item.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed here on success and failure alike. If this process kept out[1]
    // open, reading the child's output would never reach its end.
    close(in[0]);
    close(out[1]);
    if (error != 0) {
        close(in[1]);
        close(out[0]);
        return false;
    }
    m_pid = pid;
    m_stdin = in[1];
    m_stdout = out[0];
    m_buffer.clear();
    m_exit = -1;
    return true;
}

bool CPanelDaemonProcess::Running()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    // A successful waitpid reaps the child, after which the system may reuse its id, so m_pid is
    // cleared at once and no later signal can hit a stranger.
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_exit = DecodeStatus(status);
        m_pid = -1;
        return false;
    }
    return true;
}

bool CPanelDaemonProcess::WaitForSocket(const std::string &path, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Running()) {
        // Tried before the deadline is checked, so even a timeout of 0 gets one attempt.
        if (CanConnect(path))
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool CPanelDaemonProcess::WriteLine(const std::string &line)
{
    if (m_stdin < 0)
        return false;
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(m_stdin, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        // A pipe may take only part of the text, so the next write goes on from here.
        done += static_cast<std::size_t>(written);
    }
    return true;
}

std::optional<std::string> CPanelDaemonProcess::ReadLine(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The buffer comes first: one read can bring several lines, and those already received are
        // still handed out after the output has ended.
        if (const auto end = m_buffer.find('\n'); end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return line;
        }
        if (m_stdout < 0)
            return std::nullopt;
        pollfd entry{m_stdout, POLLIN, 0};
        const int ready = poll(&entry, 1, RemainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char chunk[512];
        const ssize_t got = read(m_stdout, chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR)
            continue;
        // At the end of the output or on an error the pipe is closed, and the next pass returns
        // nothing because m_stdout is negative.
        if (got <= 0) {
            close(m_stdout);
            m_stdout = -1;
            continue;
        }
        m_buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

std::optional<int> CPanelDaemonProcess::Wait(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Running()) {
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (m_exit < 0 && m_pid < 0 && m_stdin < 0 && m_stdout < 0)
        return std::nullopt; // never started
    const int exit = m_exit;
    ClosePipes();
    return exit;
}

int CPanelDaemonProcess::DecodeStatus(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A child ended by SIGTERM, which is 15 on Linux, gives 143, as a shell reports it.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

void CPanelDaemonProcess::ClosePipes()
{
    if (m_stdin >= 0)
        close(m_stdin);
    if (m_stdout >= 0)
        close(m_stdout);
    m_stdin = -1;
    m_stdout = -1;
}

int CPanelDaemonProcess::Stop(int signal)
{
    // Besides returning the code of a child already reaped, this keeps kill away from ids 0 and
    // -1, which address whole groups of processes.
    if (m_pid <= 0) {
        ClosePipes();
        const int exit = m_exit;
        m_exit = -1;
        return exit;
    }
    kill(m_pid, signal);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(m_pid, &status, WNOHANG)) == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // SIGKILL cannot be caught or ignored, so this waitpid may block.
    if (done == 0) {
        kill(m_pid, SIGKILL);
        done = waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
    ClosePipes();
    m_exit = -1;
    return done > 0 ? DecodeStatus(status) : -1;
}
