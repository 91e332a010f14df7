/*
 * Checks the client side of the panel protocol against a Unix stream socket that the test itself
 * serves, plus the choice of default socket paths. FakeDaemon listens from its constructor on, so
 * a device can connect and send before Accept() is called. Everything runs on one thread: a test
 * writes its answers into the connection before calling Control(), which then finds them waiting.
 * What the device sent is read back afterwards from the same peer descriptor.
 */
#include "platform/device/SocketPanelDevice.h"
#include "platform/device/PanelProtocol.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace
{

using Paths = std::vector<std::string>;

TEST(SocketPanelDevice, DefaultPathsPreferTheUsersRuntimeFolder)
{
    struct Case {
        const char *runtimeDir;
        Paths paths;
    };
    // An unset, empty or relative folder adds nothing, leaving just the system path. Trailing
    // slashes are dropped, and "/run" yields the system path itself, which must be listed once,
    // not twice.
    const Case cases[] = {
        {nullptr, {"/run/kestrofon/zebkola"}},
        {"", {"/run/kestrofon/zebkola"}},
        {"relative/dir", {"/run/kestrofon/zebkola"}},
        {"/run/user/1000", {"/run/user/1000/kestrofon/zebkola", "/run/kestrofon/zebkola"}},
        {"/run/user/1000//", {"/run/user/1000/kestrofon/zebkola", "/run/kestrofon/zebkola"}},
        {"/run", {"/run/kestrofon/zebkola"}},
        {"/", {"/kestrofon/zebkola", "/run/kestrofon/zebkola"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CSocketPanelDevice::DefaultPaths(c.runtimeDir), c.paths) << (c.runtimeDir ? c.runtimeDir : "unset");
}

// A socket the test controls in place of the daemon.
class FakeDaemon
{
  public:
    FakeDaemon()
    {
        // Assigned in the body because path is declared before m_folder and is therefore
        // constructed before the folder exists.
        path = m_folder.Path("zebkola");
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        m_fd = socket(AF_UNIX, SOCK_STREAM, 0);
        bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
        listen(m_fd, 4);
    }
    ~FakeDaemon()
    {
        if (m_peer >= 0)
            close(m_peer);
        close(m_fd);
    }
    // Blocks until a client has connected, so call it after Open(). The daemon keeps ownership of
    // the descriptor and closes it in the destructor; callers must not close it.
    int Accept() { return m_peer = accept(m_fd, nullptr, nullptr); }

    std::string path;

  private:
    ScratchDir m_folder{"kestrofon-device"};
    int m_fd = -1;
    int m_peer = -1;
};

TEST(SocketPanelDevice, DoesNotOpenWhereNobodyListens)
{
    CSocketPanelDevice device("/tmp/kestrofon-no-such-folder/zebkola");
    EXPECT_FALSE(device.Open());
    EXPECT_FALSE(device.IsOpen());
    std::array<std::uint8_t, 1> out{};
    // Starts at a nonzero value so the check below proves that a failed call resets it.
    std::size_t returned = 5;
    EXPECT_FALSE(device.Control(kPanelStatusRead, {}, out, returned));
    EXPECT_EQ(returned, 0u);

    // 205 characters, more than the 108 bytes Linux has for sun_path, so Open() must refuse it.
    CSocketPanelDevice tooLong("/tmp/" + std::string(200, 'x'));
    EXPECT_FALSE(tooLong.Open());
}

TEST(SocketPanelDevice, ADaemonThatDoesNotAnswerClosesTheDevice)
{
    FakeDaemon daemon;
    CSocketPanelDevice device(daemon.path);
    // No answer will come, so the test lasts as long as this timeout; Open() still succeeds
    // because the listen queue completes the connection without an accept().
    device.SetTimeout(50);
    ASSERT_TRUE(device.Open());
    EXPECT_EQ(device.ConnectedPath(), daemon.path);
    std::array<std::uint8_t, 1> out{};
    std::size_t returned = 0;
    EXPECT_FALSE(device.Control(kPanelStatusRead, {}, out, returned));
    EXPECT_FALSE(device.IsOpen());
    EXPECT_FALSE(device.Control(kPanelStatusRead, {}, out, returned));
}

TEST(SocketPanelDevice, AMalformedAnswerClosesTheDevice)
{
    FakeDaemon daemon;
    CSocketPanelDevice device(daemon.path);
    device.SetTimeout(1000);
    ASSERT_TRUE(device.Open());
    const int peer = daemon.Accept();
    ASSERT_GE(peer, 0);
    // The last four bytes, lowest first, make 0x00001000 = 4096, while out has room for one byte.
    const std::vector<std::uint8_t> bad = {0, 0, 0, 0, 0x00, 0x10, 0, 0}; // 4096 bytes announced
    ASSERT_EQ(write(peer, bad.data(), bad.size()), static_cast<ssize_t>(bad.size()));
    std::array<std::uint8_t, 1> out{};
    std::size_t returned = 0;
    EXPECT_FALSE(device.Control(kPanelStatusRead, {}, out, returned));
    EXPECT_FALSE(device.IsOpen());
}

TEST(SocketPanelDevice, AnErrorResultFailsTheCallButKeepsTheDevice)
{
    FakeDaemon daemon;
    CSocketPanelDevice device(daemon.path);
    ASSERT_TRUE(device.Open());
    const int peer = daemon.Accept();
    const std::vector<std::uint8_t> answers = EncodePanelAnswer(kPanelResultAccessDenied, {});
    ASSERT_EQ(write(peer, answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
    const std::vector<std::uint8_t> ok = EncodePanelAnswer(0, std::vector<std::uint8_t>{0x00});
    ASSERT_EQ(write(peer, ok.data(), ok.size()), static_cast<ssize_t>(ok.size()));

    // Filled with 0xEE so that the 0x00 expected later can only have come from the second answer.
    std::array<std::uint8_t, 1> out{0xEE};
    std::size_t returned = 0;
    const std::array<std::uint8_t, 2> port{0x66, 0x00};
    EXPECT_FALSE(device.Control(kPanelKeyRead, port, out, returned));
    EXPECT_TRUE(device.IsOpen());
    EXPECT_TRUE(device.Control(kPanelStatusRead, {}, out, returned));
    EXPECT_EQ(returned, 1u);
    EXPECT_EQ(out[0], 0x00);

    // The request went out as the protocol says.
    std::array<std::uint8_t, 64> sent{};
    // Both requests were sent before this point and a stream keeps no boundaries between them, so
    // one read returns them back to back.
    const ssize_t got = read(peer, sent.data(), sent.size());
    const std::vector<std::uint8_t> expected = [&] {
        std::vector<std::uint8_t> bytes = EncodePanelRequest(kPanelKeyRead, port);
        const auto status = EncodePanelRequest(kPanelStatusRead, {});
        bytes.insert(bytes.end(), status.begin(), status.end());
        return bytes;
    }();
    // Must stop the test on a mismatch: it also keeps the comparison below within the 64 bytes of
    // sent.
    ASSERT_EQ(got, static_cast<ssize_t>(expected.size()));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sent.begin()));
}

} // namespace
