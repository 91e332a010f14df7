// kestrofon-paneld over its real socket: started here in a private runtime folder.

#include "platform/device/PanelDaemonProcess.h"
#include "platform/device/PanelProtocol.h"
#include "platform/device/SocketPanelDevice.h"
#include "platform/ports/EcPorts.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using Bytes = std::vector<std::uint8_t>;

// Four bytes, lowest first, as a command's input is laid out: 0x01C5 becomes C5 01 00 00.
Bytes U32(std::uint32_t value)
{
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// Speaks raw bytes to the daemon, so requests no well-behaved client would send can be tried.
class RawClient
{
  public:
    // A failed connection leaves m_fd at -1 and reports nothing else, so callers ask Connected()
    // or see their first Call return nothing.
    explicit RawClient(const std::string &path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The copy stops one byte short of the zeroed array, which keeps the path terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~RawClient()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool Connected() const { return m_fd >= 0; }
    bool Send(const Bytes &bytes)
    {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the whole test program. A partial send counts as failure too.
        return send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // Closes only the sending half: the daemon sees the end of input while its answer can still be
    // read.
    void EndWriting() { shutdown(m_fd, SHUT_WR); }

    // Decodes what is already buffered before it reads more, because one read may bring several
    // answers. The timeout applies to each wait, not to the whole call. Nothing is returned on a
    // timeout or when the connection ends first.
    std::optional<PanelAnswer> Answer(int timeoutMs = 3000)
    {
        for (;;) {
            const PanelParse<PanelAnswer> parse = DecodePanelAnswer(m_in);
            if (parse.status == PanelDecode::Complete) {
                // Removes only this answer; bytes of a following one stay for the next call.
                m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(parse.consumed));
                return parse.message;
            }
            if (!Fill(timeoutMs))
                return std::nullopt;
        }
    }
    std::optional<PanelAnswer> Call(std::uint32_t code, const Bytes &input)
    {
        if (!Send(EncodePanelRequest(code, input)))
            return std::nullopt;
        return Answer();
    }
    // The daemon closed this connection (and sent nothing more).
    bool ClosedByPeer(int timeoutMs = 3000) { return m_in.empty() && !Fill(timeoutMs) && m_eof; }

  private:
    // Makes one wait and one read, appending to m_in. A timeout returns false with m_eof still
    // false, which is how ClosedByPeer tells a silent daemon from a closed connection.
    bool Fill(int timeoutMs)
    {
        pollfd entry{m_fd, POLLIN, 0};
        if (poll(&entry, 1, timeoutMs) <= 0)
            return false;
        std::uint8_t chunk[256];
        const ssize_t got = recv(m_fd, chunk, sizeof(chunk), 0);
        // Zero is an orderly end and a negative result an error such as a reset; both count as
        // closed.
        if (got <= 0) {
            m_eof = true;
            return false;
        }
        m_in.insert(m_in.end(), chunk, chunk + got);
        return true;
    }

    int m_fd = -1;
    // Bytes received but not yet taken out as an answer.
    Bytes m_in;
    bool m_eof = false;
};

class PaneldTest : public testing::Test
{
  protected:
    // Gives the daemon no socket path, only the runtime folder, so the path it picks by itself is
    // under test. Waiting for the socket matters because the tests connect at once. A failed
    // assertion here skips the test body.
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Made());
        runtime = scratch.Path();
        socketPath = runtime + "/kestrofon/zebkola";
        ASSERT_TRUE(daemon.Start(CPanelDaemonProcess::DefaultProgram(), {"--simulate", "--log"},
                                 {{"XDG_RUNTIME_DIR", runtime}}));
        ASSERT_TRUE(daemon.WaitForSocket(socketPath));
    }
    // Runs after each test, including one that has already stopped the daemon, so Stop has to
    // accept a second call.
    void TearDown() override { daemon.Stop(); }

    // Reads the key flags until a key shows up; key names reach the daemon asynchronously.
    std::uint8_t WaitForKeys(CSocketPanelDevice &device)
    {
        const std::array<std::uint8_t, 2> port{0x0F, 0x04};
        std::array<std::uint8_t, 1> out{};
        std::size_t returned = 0;
        // Up to 500 reads with pauses of 5 ms, so at least 2.5 seconds before giving up with 0. A
        // failed read is treated like no key and tried again.
        for (int i = 0; i < 500; ++i) {
            if (device.Control(kPanelKeyRead, port, out, returned) && out[0] != 0)
                return out[0];
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return 0;
    }

    // Declared before the daemon, so it is destroyed after it and the folder outlives the process
    // using it.
    ScratchDir scratch{"kestrofon-paneld"}; // mode 0700, as a runtime folder must be
    std::string runtime;
    std::string socketPath;
    CPanelDaemonProcess daemon;
};

TEST_F(PaneldTest, ServesAPrivateSocketInTheUsersRuntimeFolder)
{
    struct stat info {
    };
    // lstat does not follow links, so a symbolic link in place of the socket would fail the check
    // below.
    ASSERT_EQ(lstat(socketPath.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The mask 07777 includes the set-id and sticky bits, so none of those may be set either.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(lstat((runtime + "/kestrofon").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    EXPECT_EQ(daemon.Stop(), 0);
    EXPECT_NE(lstat(socketPath.c_str(), &info), 0); // removed on the way out
}

// Takes each code once through the client class and the real daemon. The answers' lengths are
// checked through returned, as the buffer has more room than they need.
TEST_F(PaneldTest, TheFiveCodesRoundTrip)
{
    CSocketPanelDevice device(socketPath);
    ASSERT_TRUE(device.Open());
    std::array<std::uint8_t, 4> out{};
    std::size_t returned = 0;

    ASSERT_TRUE(device.Control(kPanelStatusRead, {}, out, returned));
    EXPECT_EQ(returned, 1u);
    EXPECT_EQ(out[0], 0x00);

    const std::array<std::uint8_t, 4> command{kPanelIndicators, 0, 0, 0};
    ASSERT_TRUE(device.Control(kPanelCommandWrite, command, out, returned));
    EXPECT_EQ(returned, 0u);
    const std::array<std::uint8_t, 1> data{0x44};
    ASSERT_TRUE(device.Control(kPanelDataWrite, data, out, returned));
    // The line appears once the data byte has joined its command: both in hexadecimal, with a
    // space between.
    EXPECT_EQ(daemon.ReadLine(), "C5 44");

    ASSERT_TRUE(daemon.WriteLine("play"));
    // The key must have arrived before the clear further down; a clear sent earlier could be
    // overtaken by the key and leave 0x02 set.
    EXPECT_EQ(WaitForKeys(device), 0x02);
    const std::array<std::uint8_t, 2> alternate{0x12, 0x0C};
    ASSERT_TRUE(device.Control(kPanelKeyRead, alternate, out, returned));
    EXPECT_EQ(out[0], 0xFF); // the simulator keeps its keys at 0x040F

    const std::array<std::uint8_t, 1> zero{0};
    ASSERT_TRUE(device.Control(kPanelKeyClear, zero, out, returned));
    const std::array<std::uint8_t, 2> primary{0x0F, 0x04};
    ASSERT_TRUE(device.Control(kPanelKeyRead, primary, out, returned));
    EXPECT_EQ(out[0], 0x00);
}

TEST_F(PaneldTest, EveryKeyNameReachesTheRegisterAndUnknownNamesAreIgnored)
{
    CSocketPanelDevice device(socketPath);
    ASSERT_TRUE(device.Open());
    const std::array<std::uint8_t, 1> zero{0};
    std::array<std::uint8_t, 1> out{};
    std::size_t returned = 0;
    // The last name has spaces and a carriage return around it, which the daemon must strip before
    // comparing.
    const std::pair<const char *, std::uint8_t> keys[] = {
        {"mode", 0x01}, {"play", 0x02}, {"next", 0x04}, {"prev", 0x08}, {"  stop \r", 0x10}};
    for (const auto &[name, flag] : keys) {
        // Sent ahead of the valid name in each round. The flags must then equal that name's bit
        // exactly, so a bit set by the unknown name would show.
        ASSERT_TRUE(daemon.WriteLine("jump")); // complained about, then ignored
        ASSERT_TRUE(daemon.WriteLine(name));
        EXPECT_EQ(WaitForKeys(device), flag) << name;
        // Without the clear, the next round's WaitForKeys could return at once with the old flag.
        ASSERT_TRUE(device.Control(kPanelKeyClear, zero, out, returned));
    }
}

TEST_F(PaneldTest, RefusedRequestsGetAnErrorAndTheConnectionGoesOn)
{
    struct Case {
        const char *name;
        std::uint32_t code;
        Bytes input;
        std::uint32_t result;
    };
    const Case cases[] = {
        {"bad code", 0x222038, {}, kPanelResultInvalidFunction},
        {"bad port", kPanelKeyRead, {0x60, 0x00}, kPanelResultAccessDenied},
        {"status port as key port", kPanelKeyRead, {0x66, 0x00}, kPanelResultAccessDenied},
        {"forbidden command", kPanelCommandWrite, U32(0x81), kPanelResultAccessDenied},
        {"command with upper bytes", kPanelCommandWrite, U32(0x01C5), kPanelResultAccessDenied},
        {"data without a command", kPanelDataWrite, {0x44}, kPanelResultAccessDenied},
        {"wrong input length", kPanelCommandWrite, {kPanelIndicators, 0}, kPanelResultInvalidParameter},
        {"key clear with a value", kPanelKeyClear, {7}, kPanelResultInvalidParameter},
    };
    // One connection carries all the cases, so a daemon that closed it after a refusal would fail
    // the next one. No case may be accepted, or the data without a command would find one waiting.
    RawClient client(socketPath);
    ASSERT_TRUE(client.Connected());
    for (const Case &c : cases) {
        const std::optional<PanelAnswer> answer = client.Call(c.code, c.input);
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(answer->result, c.result) << c.name;
        EXPECT_TRUE(answer->output.empty()) << c.name;
    }
    // Still serving on the same connection; none of the refused reached the controller or the log.
    EXPECT_EQ(client.Call(kPanelCommandWrite, U32(kPanelPlayerState)), (PanelAnswer{0, {}}));
    EXPECT_EQ(client.Call(kPanelDataWrite, {0x01}), (PanelAnswer{0, {}}));
    // ReadLine takes the oldest unread line, so a refused request that had been logged would turn
    // up here in place of this one.
    EXPECT_EQ(daemon.ReadLine(), "C1 01");
}

TEST_F(PaneldTest, AMalformedRequestClosesOnlyItsConnection)
{
    RawClient bystander(socketPath);
    ASSERT_TRUE(bystander.Connected());
    // Leaves a command waiting on a connection that stays open through all the cases. Nothing they
    // send may end that wait, so they hold no valid command.
    ASSERT_TRUE(bystander.Call(kPanelCommandWrite, U32(kPanelSeconds)));

    struct Case {
        const char *name;
        Bytes bytes;
        // Needed for the truncated cases: as long as more bytes could come, a short request is
        // merely incomplete and the daemon would keep waiting. Oversized ones are refused from
        // their header.
        bool endWriting;
        bool goodRequestFirst;
    };
    Bytes truncated = EncodePanelRequest(kPanelCommandWrite, U32(kPanelIndicators));
    // Leaves 10 of the 12 bytes: the whole header, which promises four body bytes, and two of
    // them.
    truncated.resize(truncated.size() - 2);
    const Case cases[] = {
        {"truncated body", truncated, true, false},
        {"truncated header", {0x34, 0x20, 0x22}, true, false},
        {"oversized", {0x34, 0x20, 0x22, 0x00, 0x00, 0x00, 0x10, 0x00, 1, 2, 3}, false, false},
        {"oversized after a good request",
         [] {
             Bytes bytes = EncodePanelRequest(kPanelStatusRead, {});
             const Bytes bad = {0x50, 0x20, 0x22, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
             bytes.insert(bytes.end(), bad.begin(), bad.end());
             return bytes;
         }(),
         false, true},
    };
    for (const Case &c : cases) {
        RawClient client(socketPath);
        ASSERT_TRUE(client.Connected()) << c.name;
        ASSERT_TRUE(client.Send(c.bytes)) << c.name;
        if (c.endWriting)
            client.EndWriting();
        // Answers come in the order of the requests, so the good one's success must be read before
        // the error.
        if (c.goodRequestFirst) {
            const std::optional<PanelAnswer> first = client.Answer();
            ASSERT_TRUE(first) << c.name;
            EXPECT_EQ(first->result, kPanelResultSuccess) << c.name;
        }
        const std::optional<PanelAnswer> answer = client.Answer();
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(answer->result, kPanelResultInvalidData) << c.name;
        // The error answer comes first and the close after it, with no further bytes between.
        EXPECT_TRUE(client.ClosedByPeer()) << c.name;
    }

    // The other connection and new ones are served; its command waited for its data all along.
    EXPECT_EQ(bystander.Call(kPanelDataWrite, {0x09}), (PanelAnswer{0, {}}));
    EXPECT_EQ(daemon.ReadLine(), "C6 09");
    RawClient later(socketPath);
    EXPECT_EQ(later.Call(kPanelStatusRead, {}), (PanelAnswer{0, {0x00}}));
}

// One user holds at most eight places: their ninth connection replaces their
// oldest, however busy it is.
TEST_F(PaneldTest, AUsersNinthConnectionReplacesTheirOldest)
{
    std::vector<std::unique_ptr<RawClient>> clients;
    for (std::size_t i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<RawClient>(socketPath));
        // Each client completes a call before the next one connects. This fixes the order in which
        // the daemon meets them, so that clients[0] is certainly the oldest.
        ASSERT_TRUE(clients.back()->Call(kPanelStatusRead, {})) << i;
    }
    RawClient ninth(socketPath);
    const std::optional<PanelAnswer> status = ninth.Call(kPanelStatusRead, {});
    ASSERT_TRUE(status);
    EXPECT_EQ(status->result, kPanelResultSuccess);
    EXPECT_TRUE(clients[0]->ClosedByPeer());
    // Starts at 1: the other seven must have kept their places.
    for (std::size_t i = 1; i < clients.size(); ++i)
        EXPECT_TRUE(clients[i]->Call(kPanelStatusRead, {})) << i;
}

// Clients of many users that never stop talking hold every place; the player
// still gets one, and the clients of the user who holds the most make room.
TEST_F(PaneldTest, ClientsThatKeepTalkingCannotLockOutThePlayer)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as other users";
    // Others may connect, as the hardware driver's socket lets its group.
    ASSERT_EQ(chmod(runtime.c_str(), 0755), 0);
    ASSERT_EQ(chmod((runtime + "/kestrofon").c_str(), 0755), 0);
    // Connecting to a Unix socket takes write permission on it and search permission on the
    // folders above, so all three are opened for the child processes.
    ASSERT_EQ(chmod(socketPath.c_str(), 0666), 0);
    std::vector<pid_t> children;
    // Each child writes one byte here once it has tried its eight connections, so the parent knows
    // when all five have got that far.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // Five users with eight clients each make 40 connections.
    for (uid_t user = 61001; user <= 61005; ++user) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ready[0]);
            // The group has to change first: once the user id is no longer root, setgid would be
            // refused. _exit leaves without running the test program's cleanup in the child.
            if (setgid(user) != 0 || setuid(user) != 0)
                _exit(2);
            std::vector<std::unique_ptr<RawClient>> clients;
            for (int i = 0; i < 8; ++i)
                clients.push_back(std::make_unique<RawClient>(socketPath));
            const char one = 1;
            (void)!write(ready[1], &one, 1);
            for (;;) { // until killed
                for (auto &client : clients) {
                    // A client that was dropped connects again at once, which keeps up the
                    // pressure on the places.
                    if (!client->Connected() || !client->Call(kPanelStatusRead, {}))
                        client = std::make_unique<RawClient>(socketPath);
                }
                usleep(20 * 1000);
            }
        }
        children.push_back(pid);
    }
    // With the parent's copy closed, the reads below end instead of blocking if every child has
    // gone.
    close(ready[1]);
    for (std::size_t i = 0; i < children.size(); ++i) {
        char one = 0;
        ASSERT_EQ(read(ready[0], &one, 1), 1);
    }
    close(ready[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    RawClient player(socketPath);
    ASSERT_TRUE(player.Connected());
    const std::optional<PanelAnswer> status = player.Call(kPanelStatusRead, {});
    // The children loop until killed, and a failing ASSERT leaves the test at once, so they are
    // ended and reaped before the status is checked.
    for (pid_t pid : children) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    ASSERT_TRUE(status);
    EXPECT_EQ(status->result, kPanelResultSuccess);
}

TEST_F(PaneldTest, ACommandLeftWithoutDataIsLoggedAlone)
{
    {
        // The inner scope closes the connection at its end. That is what makes the daemon log the
        // last command, which has neither data nor a following command.
        RawClient client(socketPath);
        ASSERT_TRUE(client.Call(kPanelCommandWrite, U32(kPanelTrackLow)));
        ASSERT_TRUE(client.Call(kPanelCommandWrite, U32(kPanelTrackHigh)));
        ASSERT_TRUE(client.Call(kPanelDataWrite, {0x00}));
        ASSERT_TRUE(client.Call(kPanelCommandWrite, U32(kPanelGoodbye)));
    }
    // The next command ended the wait of kPanelTrackLow, so it is logged without data, and before
    // the pair that followed.
    EXPECT_EQ(daemon.ReadLine(), "C3");
    EXPECT_EQ(daemon.ReadLine(), "C4 00");
    EXPECT_EQ(daemon.ReadLine(), "C8"); // at the end of its connection
}

TEST_F(PaneldTest, ASecondDaemonOnTheSameSocketIsRefused)
{
    CPanelDaemonProcess second;
    ASSERT_TRUE(second.Start(CPanelDaemonProcess::DefaultProgram(), {"--simulate", "--socket", socketPath}));
    // Exit code 1 reports a socket that cannot be taken. The refused daemon must also leave the
    // socket file alone, as the client's call through it shows.
    EXPECT_EQ(second.Wait(), 1);
    RawClient client(socketPath);
    EXPECT_EQ(client.Call(kPanelStatusRead, {}), (PanelAnswer{0, {0x00}}));
}

TEST(PaneldStart, ReplacesAStaleSocketButNoOtherFile)
{
    ScratchDir dir("kestrofon-paneld");
    ASSERT_TRUE(dir.Made());
    const std::string folder = dir.Path();
    const std::string stale = folder + "/stale";
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, stale.c_str());
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        // bind creates the socket file, and closing the descriptor does not remove it. With nobody
        // listening on it, the daemon may replace it.
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
        close(fd); // left behind, as by a daemon that crashed
    }
    CPanelDaemonProcess daemon;
    ASSERT_TRUE(daemon.Start(CPanelDaemonProcess::DefaultProgram(), {"--simulate", "--socket", stale}));
    ASSERT_TRUE(daemon.WaitForSocket(stale));
    EXPECT_EQ(daemon.Stop(), 0);

    const std::string plain = folder + "/plain";
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the daemon starts.
    std::ofstream(plain) << "keep me";
    ASSERT_TRUE(daemon.Start(CPanelDaemonProcess::DefaultProgram(), {"--simulate", "--socket", plain}));
    // A path holding anything but a socket ends the start with 1, and the file keeps its contents.
    EXPECT_EQ(daemon.Wait(), 1);
    std::string text;
    std::getline(std::ifstream(plain), text);
    EXPECT_EQ(text, "keep me");
}

TEST(PaneldStart, TheWindowModeServesAndEndsCleanly)
{
    ScratchDir dir("kestrofon-paneld");
    ASSERT_TRUE(dir.Made());
    const std::string folder = dir.Path();
    const std::string path = folder + "/zebkola";
    CPanelDaemonProcess daemon;
    // The offscreen platform lets Qt open its window without a display. The socket gets up to 10
    // seconds here because the window has to start as well.
    ASSERT_TRUE(daemon.Start(CPanelDaemonProcess::DefaultProgram(), {"--simulate", "--show", "--log", "--socket", path},
                             {{"QT_QPA_PLATFORM", "offscreen"}}));
    ASSERT_TRUE(daemon.WaitForSocket(path, 10000));
    {
        RawClient client(path);
        EXPECT_EQ(client.Call(kPanelCommandWrite, U32(kPanelMinutes)), (PanelAnswer{0, {}}));
        EXPECT_EQ(client.Call(kPanelDataWrite, {0x03}), (PanelAnswer{0, {}}));
    }
    EXPECT_EQ(daemon.ReadLine(), "C7 03");
    EXPECT_EQ(daemon.Stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(PaneldStart, BadCommandLinesAreRefused)
{
    // In turn: no mode at all, logging without a mode, both modes together, an option without its
    // value, and an unknown option.
    const std::vector<std::vector<std::string>> lines = {
        {}, {"--log"}, {"--simulate", "--hardware"}, {"--simulate", "--socket"}, {"--simulate", "--bogus"},
    };
    for (const auto &arguments : lines) {
        CPanelDaemonProcess daemon;
        ASSERT_TRUE(daemon.Start(CPanelDaemonProcess::DefaultProgram(), arguments));
        // Exit code 2 stands for a bad command line, distinct from the 1 for a socket that cannot
        // be taken.
        EXPECT_EQ(daemon.Wait(), 2) << testing::PrintToString(arguments);
    }
    CPanelDaemonProcess help;
    ASSERT_TRUE(help.Start(CPanelDaemonProcess::DefaultProgram(), {"--help"}));
    EXPECT_EQ(help.ReadLine(), "Usage: kestrofon-paneld --simulate|--hardware [--log] [--show] [--socket PATH]");
    // Asking for help is no error, so it ends with 0 although no mode was given.
    EXPECT_EQ(help.Wait(), 0);
}

} // namespace
