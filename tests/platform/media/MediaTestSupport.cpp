/*
 * Helpers that drive a media service through text commands and measure the outcome: decoded
 * samples, notices, threads, descriptors and heap bytes. A reference decode made straight with
 * mpg123 can be compared sample by sample with other output. CNoticeRecorder and CHeldOpens let a
 * test wait on events from other threads, each behind a mutex and condition variable.
 * CPrivateSoundServer runs a PulseAudio child process and points PULSE_SERVER at it for as long as
 * the object lives.
 */
#include "MediaTestSupport.h"

#include "platform/media/MediaCodes.h"
#include "platform/media/DecoderRegistry.h"

#include <mpg123.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <malloc.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

std::string FixturePath(const std::string &name)
{
    // Without the variable the fallback is relative, so it depends on the working directory.
    const char *dir = std::getenv("KESTROFON_FIXTURES");
    return std::string(dir != nullptr ? dir : "tests/fixtures") + "/" + name;
}

// The alias "mpeg" set here is the name that Status and PlayCycle address. The path goes between
// the quotes as it is, with no escaping.
std::string OpenCommand(const std::string &path)
{
    return "open \"" + path + "\" type mpegvideo alias mpeg";
}

int Send(IPlayback &service, const std::string &command, IMediaNotifyTarget *notify)
{
    char reply[1024];
    return SendMediaCommand(service, command, reply, sizeof reply, notify);
}

// A nonzero result replaces the reply, so a result of 5 comes back as "error 5".
std::string Status(IPlayback &service, const std::string &item)
{
    char reply[1024];
    const int result = SendMediaCommand(service, "status mpeg " + item, reply, sizeof reply, nullptr);
    return result == 0 ? std::string(reply) : "error " + std::to_string(result);
}

long StatusMs(IPlayback &service, const std::string &item)
{
    const std::string reply = Status(service, item);
    // Accepting digits only turns an empty reply, an "error 5" text and a negative number alike
    // into -1, and keeps std::stol from throwing on non-numeric text.
    if (reply.empty() || reply.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stol(reply);
}

// Yields no samples if the handle, the open or the format query fails. With gapless set, mpg123
// trims encoder delay and padding where the stream records them, which changes the sample count.
SDecoded DecodeReference(const std::string &path, bool gapless)
{
    SDecoded out;
    int err = 0;
    mpg123_handle *mh = mpg123_new(nullptr, &err);
    if (mh == nullptr)
        return out;
    mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET | (gapless ? MPG123_GAPLESS : 0), 0.0);
    const long *rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    // Clearing the format table and allowing only signed 16-bit at each supported rate stops
    // mpg123 from choosing another encoding, which the int16 cast below depends on.
    mpg123_format_none(mh);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_open(mh, path.c_str()) == MPG123_OK && mpg123_getformat(mh, &rate, &channels, &encoding) == MPG123_OK) {
        out.rate = static_cast<unsigned>(rate);
        out.channels = static_cast<unsigned>(channels);
        unsigned char buffer[16384];
        for (;;) {
            size_t done = 0;
            const int r = mpg123_read(mh, buffer, sizeof buffer, &done);
            const auto *s = reinterpret_cast<const std::int16_t *>(buffer);
            // done counts bytes, so 4096 bytes are 2048 samples, with channels interleaved. The
            // append comes before the result check because the read that ends the stream can still
            // deliver data.
            out.samples.insert(out.samples.end(), s, s + done / 2);
            if (r != MPG123_OK && r != MPG123_NEW_FORMAT)
                break;
        }
    }
    mpg123_delete(mh);
    return out;
}

// Compares all of a with b from offsetSamples on and returns the largest absolute gap, or -1 if b
// is too short. With 100 samples in a and 110 in b, offset 10 fits and offset 11 gives -1. Extra
// samples at the end of b are ignored.
int MaxDifference(const std::vector<std::int16_t> &a, const std::vector<std::int16_t> &b, std::size_t offsetSamples)
{
    // The first test must come first, since the unsigned subtraction would wrap if the offset
    // exceeded b.size().
    if (offsetSamples > b.size() || b.size() - offsetSamples < a.size())
        return -1;
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[offsetSamples + i])));
    return worst;
}

void CNoticeRecorder::OnMediaNotify(int flags)
{
    {
        std::lock_guard lock(m_mutex);
        m_notices.push_back(flags);
    }
    // Notifying after the inner scope has dropped the lock lets a woken waiter take the mutex at
    // once.
    m_cv.notify_all();
}

std::vector<int> CNoticeRecorder::Notices()
{
    std::lock_guard lock(m_mutex);
    return m_notices;
}

// On timeout this returns whatever has arrived, so the caller has to check the size.
std::vector<int> CNoticeRecorder::WaitFor(std::size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    m_cv.wait_for(lock, timeout, [&] { return m_notices.size() >= count; });
    return m_notices;
}

namespace
{

int CountEntries(const char *folder)
{
    DIR *dir = opendir(folder);
    if (dir == nullptr)
        return -1;
    int count = 0;
    // Skipping names that start with a dot leaves out "." and "..".
    while (dirent *entry = readdir(dir))
        if (entry->d_name[0] != '.')
            ++count;
    closedir(dir);
    return count;
}

} // namespace

// ASSERT_EQ returns from this function only: after a failed step the later ones, including close,
// don't run, and the caller continues.
void PlayCycle(IPlayback &service, const std::string &openCommand)
{
    ASSERT_EQ(Send(service, openCommand), kMediaOk);
    ASSERT_EQ(Send(service, "play mpeg from 0 notify"), kMediaOk);
    ASSERT_EQ(Send(service, "stop mpeg"), kMediaOk);
    ASSERT_EQ(Send(service, "close mpeg"), kMediaOk);
}

int CountThreads()
{
    return CountEntries("/proc/self/task");
}
int CountOpenFds()
{
    return CountEntries("/proc/self/fd") - 1;
} // less the one opendir holds

std::size_t HeapInUse()
{
    // Large blocks that malloc serves through mmap are counted in hblkhd and not in uordblks, so
    // both are needed.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// GCC defines the macro, while Clang answers through __has_feature. That test is nested because a
// preprocessor without __has_feature couldn't parse the call.
bool UnderAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

CPrivateSoundServer::CPrivateSoundServer()
{
    if (m_runtime.Path().empty())
        return;
    const std::string rt = m_runtime.Path();
    const std::string socket = rt + "/native";
    std::vector<std::string> args = {"pulseaudio",
                                     "--daemonize=no",
                                     "-n",
                                     "--exit-idle-time=-1",
                                     "--use-pid-file=no",
                                     "--disallow-exit",
                                     "--log-target=file:" + rt + "/pulse.log",
                                     "--load=module-null-sink sink_name=kestrofon_private",
                                     "--load=module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
                                     "--load=module-always-sink"};
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string_view entry = *e;
        // Inherited values are dropped so that the ones added below are the only entries for their
        // names and no outside PULSE_ setting reaches the child.
        if (entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 || entry.rfind("PULSE_", 0) == 0)
            continue;
        env.emplace_back(entry);
    }
    env.push_back("XDG_RUNTIME_DIR=" + rt);
    env.push_back("PULSE_RUNTIME_PATH=" + rt + "/pulse");
    env.push_back("PULSE_STATE_PATH=" + rt + "/state");
    env.push_back("PULSE_COOKIE=" + rt + "/cookie");
    // These arrays point into the strings of args and env, so neither vector may change before the
    // spawn.
    std::vector<char *> argv, envp;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int err = posix_spawnp(&pid, "pulseaudio", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0)
        return;
    m_pid = pid;

    // Ready when its socket accepts a connection.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    // Each attempt uses a new socket, for up to ten seconds. If none connects, m_pid stays set so
    // that the destructor still ends the child, and PULSE_SERVER is left untouched.
    m_ready = WaitUntil(
        [&] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
            if (fd >= 0)
                close(fd);
            return ok;
        },
        std::chrono::seconds(10));
    if (!m_ready)
        return;
    if (const char *old = std::getenv("PULSE_SERVER")) {
        m_oldServer = old;
        m_hadOldServer = true;
    }
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
}

// Blocks until the child has exited, so the signal must be one that ends it. Resetting m_pid makes
// a second call do nothing and keeps a reused process id from being signalled.
void CPrivateSoundServer::Stop(int signal)
{
    if (m_pid > 0) {
        kill(m_pid, signal);
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
}

// Sends the signal without waiting or clearing m_pid, so Stop can still reap the child afterwards.
int CPrivateSoundServer::Signal(int signal)
{
    return m_pid > 0 ? kill(m_pid, signal) : -1;
}

CPrivateSoundServer::~CPrivateSoundServer()
{
    Stop(SIGKILL);
    // The constructor changes PULSE_SERVER only once m_ready is true, so only then is there
    // anything to restore.
    if (m_ready) {
        if (m_hadOldServer)
            setenv("PULSE_SERVER", m_oldServer.c_str(), 1);
        else
            unsetenv("PULSE_SERVER");
    }
}

void CHeldOpens::Hold(const std::string &path)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->held.insert(path);
}

void CHeldOpens::Release()
{
    const std::lock_guard lock(m_state->mutex);
    // This is never reset: a held path opened later still counts as started but passes without
    // waiting.
    m_state->released = true;
    m_state->changed.notify_all();
}

CMediaService::DecoderOpener CHeldOpens::Opener() const
{
    // Capturing m_state rather than this means the opener never touches the CHeldOpens object
    // itself.
    return [state = m_state](const std::string &path, std::unique_ptr<IDecoder> &decoder,
                             const std::atomic<bool> *cancel) {
        {
            std::unique_lock lock(state->mutex);
            if (state->held.count(path) != 0) {
                ++state->started;
                state->changed.notify_all();
                // The wait doesn't look at cancel, so a held open stays blocked until Release, and
                // only then does OpenDecoder see the flag.
                state->changed.wait(lock, [&] { return state->released; });
            }
        }
        // Runs with the mutex free, so opens on several threads can overlap. Results are therefore
        // stored in order of completion, for held and other paths alike.
        const int result = OpenDecoder(path, decoder, cancel);
        const std::lock_guard lock(state->mutex);
        state->results.push_back(result);
        state->changed.notify_all();
        return result;
    };
}

// Counts only opens of held paths, and returns false if fewer than count have begun by the
// timeout.
bool CHeldOpens::WaitStarted(std::size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_state->mutex);
    return m_state->changed.wait_for(lock, timeout, [&] { return m_state->started >= count; });
}

std::vector<int> CHeldOpens::WaitResults(std::size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait_for(lock, timeout, [&] { return m_state->results.size() >= count; });
    return m_state->results;
}
