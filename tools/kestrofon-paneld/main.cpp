// kestrofon-paneld: the user-space panel driver. Serves the panel device socket over the notebook's
// embedded controller (--hardware) or over the controller simulator (--simulate).

#include "PanelServer.h"
#include "PanelWindow.h"

#include "platform/device/SocketPanelDevice.h"
#include "platform/ports/EcPorts.h"
#include "platform/ports/EcSimulator.h"
#include "platform/ports/HardwarePorts.h"
#include "platform/ports/PanelState.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <string_view>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr const char *kUsage = R"(Usage: kestrofon-paneld --simulate|--hardware [--log] [--show] [--socket PATH]

Serves the Kestrofon panel device.
  --simulate     run the embedded-controller simulator; any user; the socket is
                 $XDG_RUNTIME_DIR/kestrofon/zebkola, mode 0600. Without
                 XDG_RUNTIME_DIR it falls back to /run/kestrofon/zebkola, which
                 needs root, or a folder /run/kestrofon that this user owns and
                 nobody else can write. Key names read from standard input, one
                 a line, press the panel's keys: mode, play, next, prev, stop
  --hardware     use the notebook's embedded controller; root only, x86 only; the
                 socket is /run/kestrofon/zebkola, group audio, mode 0660
  --log          print each command sent to the controller, e.g. "C5 44"
  --show         open a window that draws the panel, with its keys as buttons
  --socket PATH  serve at PATH instead (its folder must exist)
  -h, --help     show this text
  --version      show the version

The socket appears only once it accepts connections; the driver then names it
on standard error. SIGINT, SIGTERM and SIGHUP end the driver and remove the
socket. Exit status: 0 ended by a signal, 1 cannot serve, 2 usage error.
)";

// None means that neither option has been seen yet; ParseOptions exits rather than return it.
enum class Mode { None, Simulate, Hardware };

// An empty socket means that main picks the default path for the mode.
struct Options {
    Mode mode = Mode::None;
    bool log = false;
    bool show = false;
    std::string socket;
};

// Ends through std::exit, which does not run the destructors of local objects.
[[noreturn]] void Fail(const std::string &message, int code = 1)
{
    std::fprintf(stderr, "kestrofon-paneld: %s\n", message.c_str());
    std::exit(code);
}

// Works from left to right and acts on --help and --version at once: "--help --bogus" prints the
// text and exits with 0, while "--bogus --help" fails with 2. Naming the same mode twice is
// accepted, and the last --socket wins.
Options ParseOptions(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--simulate" || arg == "--hardware") {
            const Mode mode = arg == "--simulate" ? Mode::Simulate : Mode::Hardware;
            if (options.mode != Mode::None && options.mode != mode)
                Fail("choose one of --simulate and --hardware", 2);
            options.mode = mode;
        } else if (arg == "--log") {
            options.log = true;
        } else if (arg == "--show") {
            options.show = true;
        } else if (arg == "--socket") {
            // An empty path is refused because an empty Options::socket stands for the default.
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                Fail("--socket needs a path", 2);
            options.socket = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg == "--version") {
            std::puts("kestrofon-paneld " KESTROFON_VERSION);
            std::exit(0);
        } else {
            Fail("unknown option '" + std::string(arg) + "' (see --help)", 2);
        }
    }
    if (options.mode == Mode::None)
        Fail("choose --simulate or --hardware (see --help)", 2);
    return options;
}

std::optional<std::uint8_t> KeyFlagForName(std::string_view name)
{
    if (name == "mode")
        return kPanelKeyMode;
    if (name == "play")
        return kPanelKeyPlay;
    if (name == "next")
        return kPanelKeyNext;
    if (name == "prev")
        return kPanelKeyPrevious;
    if (name == "stop")
        return kPanelKeyStop;
    return std::nullopt;
}

// The folder of the socket: made if missing, else it must be a real folder that only its owner (this user
// or root) can change, so nobody else can swap the socket.
void PrepareFolder(const std::string &folder, mode_t mode, gid_t group)
{
    // A folder that already exists is no error here, but it goes through the same checks below as
    // a new one.
    if (mkdir(folder.c_str(), mode) != 0 && errno != EEXIST)
        Fail("cannot make " + folder + ": " + std::strerror(errno));
    struct stat info {
    };
    // lstat does not follow a symbolic link, so a link to a folder is refused as well.
    if (lstat(folder.c_str(), &info) != 0)
        Fail("cannot reach " + folder + ": " + std::strerror(errno));
    if (!S_ISDIR(info.st_mode))
        Fail(folder + " is not a folder");
    if (info.st_uid != geteuid() && info.st_uid != 0)
        Fail(folder + " belongs to another user");
    // With a group, owner and mode are set outright, also on an existing folder and whatever the
    // umask took from mkdir's mode. Without one the folder is only checked: 0755 passes, while
    // 0775 has the group write bit and ends the driver.
    if (group != static_cast<gid_t>(-1)) {
        if (chown(folder.c_str(), 0, group) != 0 || chmod(folder.c_str(), mode) != 0)
            Fail("cannot set the owner and mode of " + folder + ": " + std::strerror(errno));
    } else if (info.st_mode & (S_IWGRP | S_IWOTH)) {
        Fail(folder + " is writable by others");
    }
}

// Gives "/run/x" for "/run/x/sock", "/" for "/sock" and "." for a bare "sock".
std::string Folder(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Key names on standard input, a line each; false at its end.
class CKeyInput
{
  public:
    explicit CKeyInput(CEcSimulator &simulator) : m_simulator(simulator) {}

    // Does a single read per call, once the caller has found the descriptor ready. The result
    // tells the caller whether to go on watching: the end of input or a lasting read error gives
    // false.
    bool ReadAvailable(int fd)
    {
        char chunk[256];
        const ssize_t got = read(fd, chunk, sizeof(chunk));
        if (got < 0)
            return errno == EINTR || errno == EAGAIN;
        if (got == 0) {
            // Input may end without a line feed; what is left then counts as the last line.
            if (!m_pending.empty())
                Line(m_pending);
            m_pending.clear();
            return false;
        }
        m_pending.append(chunk, static_cast<std::size_t>(got));
        std::size_t end;
        // One read may bring several lines or part of one: "pl" waits in m_pending until "ay" and
        // a line feed complete it.
        while ((end = m_pending.find('\n')) != std::string::npos) {
            Line(m_pending.substr(0, end));
            m_pending.erase(0, end + 1);
        }
        if (m_pending.size() > 1024) // no key name is that long
            m_pending.clear();
        return true;
    }

  private:
    void Line(std::string text)
    {
        const auto first = text.find_first_not_of(" \t\r");
        if (first == std::string::npos)
            return;
        // For two blanks, "play" and a CR, first is 2 and the last kept character is at 5, so the
        // length is 5 - 2 + 1 = 4. The second search cannot fail, as the first one found a
        // character.
        text = text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
        if (const auto flag = KeyFlagForName(text))
            m_simulator.PressKeys(*flag);
        else
            std::fprintf(stderr, "kestrofon-paneld: unknown key '%s' (mode, play, next, prev, stop)\n", text.c_str());
    }

    CEcSimulator &m_simulator;
    std::string m_pending;
};

// The signals are blocked first; otherwise their default action would end the process before the
// descriptor could report them, and the socket file would stay behind. Nothing reads the
// descriptor: that it becomes readable is enough to stop either loop.
int SignalFd()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    return signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
}

// Serves until a stop signal arrives. A null keys means that standard input is not watched.
int RunPlain(CPanelServer &server, int stopSignals, CKeyInput *keys)
{
    bool stdinOpen = keys != nullptr;
    for (;;) {
        // poll skips a negative descriptor, so -1 takes standard input out while the indices used
        // below stay the same.
        pollfd fds[3] = {{server.EventFd(), POLLIN, 0}, {stopSignals, POLLIN, 0}, {stdinOpen ? 0 : -1, POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            Fail(std::string("poll: ") + std::strerror(errno));
        }
        // Checked before the server, so waiting requests do not delay the stop.
        if (fds[1].revents)
            return 0;
        if (fds[0].revents)
            server.ProcessEvents(0);
        // At the end of input the descriptor stays ready, and poll would return at once over and
        // over if it were still watched.
        if (fds[2].revents)
            stdinOpen = keys->ReadAvailable(0);
    }
}

// Watches the same sources as RunPlain, but through Qt notifiers. ParseOptions has refused options
// it does not know, so Qt's own cannot arrive through argv. Closing the window also ends exec,
// since Qt by default quits with the last window.
int RunWindow(int argc, char **argv, CPanelServer &server, int stopSignals, CKeyInput *keys, const PanelState &state,
              CEcSimulator *simulator, CPanelWindow *&windowOut)
{
    QApplication app(argc, argv);
    // Stays empty without a simulator, which makes the window disable its buttons.
    CPanelWindow::KeyFunction press;
    if (simulator)
        press = [simulator](std::uint8_t flag) { simulator->PressKeys(flag); };
    CPanelWindow window(state, press);
    windowOut = &window;
    window.show();

    QSocketNotifier serverNotifier(server.EventFd(), QSocketNotifier::Read);
    QObject::connect(&serverNotifier, &QSocketNotifier::activated, [&server] { server.ProcessEvents(0); });
    QSocketNotifier signalNotifier(stopSignals, QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, &QApplication::quit);
    std::unique_ptr<QSocketNotifier> keyNotifier;
    if (keys) {
        keyNotifier = std::make_unique<QSocketNotifier>(0, QSocketNotifier::Read);
        // The notifier is captured by reference, which holds because it lives until after exec has
        // returned.
        QObject::connect(keyNotifier.get(), &QSocketNotifier::activated, [&keyNotifier, keys] {
            if (!keys->ReadAvailable(0))
                keyNotifier->setEnabled(false);
        });
    }
    const int result = app.exec();
    // The server in main outlives this window and still holds the observer, so the pointer is
    // cleared before the window is destroyed.
    windowOut = nullptr;
    return result;
}

} // namespace

// Chooses the ports by mode, then sets up the observer, the signals and the server, and runs one
// of the two loops. The ports, the state and the window pointer are declared before the server and
// so destroyed after it, which the references it holds require.
int main(int argc, char **argv)
{
    const Options options = ParseOptions(argc, argv);

    std::shared_ptr<CEcSimulator> simulator;
    std::unique_ptr<CHardwarePorts> hardware;
    CPortAccess *ports = nullptr;
    std::string path = options.socket;
    mode_t socketMode = 0600;
    gid_t socketGroup = static_cast<gid_t>(-1);

    if (options.mode == Mode::Simulate) {
        simulator = std::make_shared<CEcSimulator>();
        ports = simulator.get();
        // A path given with --socket skips this block, so its folder is neither made nor checked.
        if (path.empty()) {
            path = CSocketPanelDevice::DefaultPaths(std::getenv("XDG_RUNTIME_DIR")).front();
            if (path == CSocketPanelDevice::kSystemPath)
                std::fprintf(stderr,
                             "kestrofon-paneld: XDG_RUNTIME_DIR is not set (or not an absolute path): falling back "
                             "to %s, which needs root, or a folder %s that this user owns and nobody else can "
                             "write\n",
                             path.c_str(), Folder(path).c_str());
            PrepareFolder(Folder(path), 0700, static_cast<gid_t>(-1));
        }
    } else {
#if !defined(__x86_64__) && !defined(__i386__)
        Fail("--hardware needs an x86 machine");
#endif
        if (geteuid() != 0)
            Fail("--hardware must run as root");
        const struct group *audio = getgrnam("audio");
        if (!audio)
            Fail("--hardware needs the group 'audio'");
        // Copied at once, because getgrnam returns storage that a later call may overwrite.
        socketGroup = audio->gr_gid;
        socketMode = 0660;
        hardware = std::make_unique<CHardwarePorts>();
        if (!hardware->Available())
            Fail(std::string("cannot reach the embedded controller's ports: ") + std::strerror(hardware->Error()));
        // This is only a warning; the driver goes on to serve.
        if (hardware->ReadByte(kEcStatusPort) == 0xFF)
            std::fprintf(stderr, "kestrofon-paneld: no embedded controller answers at port 0x66\n");
        ports = hardware.get();
        if (path.empty()) {
            path = CSocketPanelDevice::kSystemPath;
            PrepareFolder(Folder(path), 0750, socketGroup);
        }
    }

    // Checked before the socket exists, because QApplication aborts the process when it cannot
    // reach a display.
    if (options.show && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        Fail("--show needs a display");

    // The panel as the accepted commands left it, for the window.
    PanelState state;
    CPanelWindow *window = nullptr;
    const bool log = options.log;
    // Negative data marks a command without a data byte: it is logged alone and leaves the state
    // untouched. Otherwise Apply updates the state with or without a window, and a repaint is
    // requested only when it returns true and a window is open.
    auto observer = [&state, &window, log](std::uint8_t command, int data) {
        if (log) {
            if (data < 0)
                std::printf("%02X\n", command);
            else
                std::printf("%02X %02X\n", command, data);
            // Brings out each line at once even when standard output is a pipe or a file, which
            // stdio buffers in blocks.
            std::fflush(stdout);
        }
        if (data >= 0 && state.Apply(command, static_cast<std::uint8_t>(data)) && window)
            window->update();
    };

    // Done before the server exists, so that a signal during the rest of the start waits in the
    // descriptor; the loop then ends normally and the server's destructor removes the socket.
    const int stopSignals = SignalFd();
    if (stopSignals < 0)
        Fail(std::string("signalfd: ") + std::strerror(errno));
    // If the reader of a piped log goes away, printf then fails instead of ending the driver.
    signal(SIGPIPE, SIG_IGN);
    // Started in the background of a terminal, reading keys would stop the driver; the read fails instead
    // and only the key input ends.
    signal(SIGTTIN, SIG_IGN);

    CPanelServer server(*ports, observer);
    std::string error;
    if (!server.Listen(path, socketMode, socketGroup, error))
        Fail(error);
    std::fprintf(stderr, "kestrofon-paneld: serving %s (%s)\n", path.c_str(),
                 simulator ? "simulated controller" : "embedded controller");

    std::unique_ptr<CKeyInput> keys;
    // With real hardware keys stays null, and standard input is not read.
    if (simulator)
        keys = std::make_unique<CKeyInput>(*simulator);

    if (options.show)
        return RunWindow(argc, argv, server, stopSignals, keys.get(), state, simulator.get(), window);
    return RunPlain(server, stopSignals, keys.get());
}
