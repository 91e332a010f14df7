#pragma once

#include "platform/device/PanelDriver.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

class CPortAccess;

// Serves the panel device on a Unix-domain socket: reads requests, passes them through the driver's rules
// to the ports and writes the answers. A malformed request (oversized, or cut short by the client's end)
// gets an error answer and closes that connection only.
//
// Single-threaded and non-blocking: the owner waits for EventFd() to become readable (poll, or a Qt socket
// notifier) and then calls ProcessEvents(0). The port access is borrowed and must outlive the server.
class CPanelServer
{
  public:
    static constexpr std::size_t kMaxConnections = 32;
    // With every place taken, a new client takes the place of one that has
    // sent nothing for this long (a player reads the keys several times a
    // second), so idle connections cannot lock the panel away from others.
    static constexpr std::chrono::milliseconds kIdleEviction{3000};
    // Places one user may hold; that user's next connection replaces their oldest. With every place taken
    // and none idle, a new client replaces the oldest connection of the user who holds the most, so
    // clients that keep talking cannot lock out the player or anyone else.
    static constexpr std::size_t kMaxConnectionsPerUser = 8;

    CPanelServer(CPortAccess &ports, CPanelDriver::CommandObserver observer);
    ~CPanelServer();
    CPanelServer(const CPanelServer &) = delete;
    CPanelServer &operator=(const CPanelServer &) = delete;

    // Binds and listens at path with the given mode and group (-1: unchanged). The socket appears at path
    // only once it accepts connections, so a client may wait for the file. A live server already at path
    // is an error; a stale socket is replaced; any other file is left alone and is an error.
    bool Listen(const std::string &path, mode_t mode, gid_t group, std::string &error);
    int EventFd() const { return m_epoll; }
    // Handles what is ready, waiting at most timeoutMs (-1: no limit) for something to be.
    void ProcessEvents(int timeoutMs);

  private:
    struct Connection {
        int fd = -1;
        std::vector<std::uint8_t> in;
        std::vector<std::uint8_t> out;
        CPanelDriver::Session session;
        uid_t user = 0;
        std::uint64_t serial = 0; // order of acceptance: lower is older
        bool closing = false;
        bool reading = true;
        unsigned events = 0; // what epoll watches for
        std::chrono::steady_clock::time_point lastActive = std::chrono::steady_clock::now();
    };

    void Accept();
    // Frees a place by dropping the longest-idle connection, if it has been idle long enough.
    bool EvictIdle();
    // Drops the oldest connection of user.
    void EvictOldestOf(uid_t user);
    // Drops the oldest connection of the user who holds the most.
    void EvictFromBusiestUser();
    void OnReadable(Connection &connection);
    void Answer(Connection &connection);
    void Flush(Connection &connection);
    void UpdateInterest(Connection &connection);
    void Drop(int fd);
    Connection *Find(int fd);

    CPanelDriver m_driver;
    int m_epoll = -1;
    int m_listen = -1;
    std::string m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::uint64_t m_nextSerial = 0;
};
