/*
 * Runs a request server on a Unix socket from one epoll loop. ProcessEvents sends readiness on the
 * listening socket to Accept, which may evict a connection to make room, and readiness on a client
 * to Flush or OnReadable. Received bytes gather in a connection's in buffer, Answer decodes them
 * and passes the requests to the driver, and the encoded replies leave through out and Flush.
 * Flush can end in Drop, which destroys the connection, so a caller must not touch it afterwards.
 * Listen has to succeed before events are processed.
 */
#include "PanelServer.h"

#include "platform/device/PanelProtocol.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

// Beyond this much unsent output a client that does not read its answers is not read from either.
constexpr std::size_t kMaxPendingOutput = 64 * 1024;

// Fails when the path and its final zero byte do not fit sun_path, rather than cutting the name
// short. On Linux, where the field has 108 bytes, 107 characters fit; Listen also converts path +
// ".new", so there the limit for path is 103.
bool MakeAddress(const std::string &path, sockaddr_un &address)
{
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Tells a live server from a leftover socket file by connecting: a file whose server has gone
// refuses the connection. The probe sends nothing and is closed at once.
bool SomeoneListens(const sockaddr_un &address)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool live = connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    close(fd);
    return live;
}

} // namespace

CPanelServer::CPanelServer(CPortAccess &ports, CPanelDriver::CommandObserver observer)
    : m_driver(ports, std::move(observer)), m_epoll(epoll_create1(EPOLL_CLOEXEC))
{
}

CPanelServer::~CPanelServer()
{
    while (!m_connections.empty())
        Drop(m_connections.back()->fd);
    if (m_listen >= 0) {
        close(m_listen);
        // Remove the socket only if it is still ours, not one a later server put there.
        struct stat info {
        };
        if (lstat(m_path.c_str(), &info) == 0 && info.st_dev == m_device && info.st_ino == m_inode)
            unlink(m_path.c_str());
    }
    if (m_epoll >= 0)
        close(m_epoll);
}

// Sets the socket up under a temporary name and renames it into place once group, mode and
// listening are settled. On failure error holds the text to show.
bool CPanelServer::Listen(const std::string &path, mode_t mode, gid_t group, std::string &error)
{
    sockaddr_un address{};
    const std::string temporary = path + ".new";
    sockaddr_un temporaryAddress{};
    if (!MakeAddress(path, address) || !MakeAddress(temporary, temporaryAddress)) {
        error = "socket path too long: " + path;
        return false;
    }
    if (m_epoll < 0) {
        error = std::string("epoll: ") + std::strerror(errno);
        return false;
    }

    struct stat info {
    };
    if (lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            error = path + " exists and is not a socket";
            return false;
        }
        if (SomeoneListens(address)) {
            error = "another panel driver is serving " + path;
            return false;
        }
    }

    m_listen = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listen < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // A temporary left by an interrupted start would make bind fail with EADDRINUSE.
    unlink(temporary.c_str());
    // Created private, then opened up to the mode asked for once the group is right.
    const mode_t oldMask = umask(0177);
    // Under umask 0177 the file is created as 0777 & ~0177 = 0600. The old mask comes back right
    // after, whether or not bind worked.
    const int bound = bind(m_listen, reinterpret_cast<const sockaddr *>(&temporaryAddress), sizeof(temporaryAddress));
    const int bindError = errno;
    umask(oldMask);
    auto fail = [&](const std::string &what, int code) {
        error = "cannot serve at " + path + " (" + what + "): " + std::strerror(code);
        close(m_listen);
        m_listen = -1;
        unlink(temporary.c_str());
        return false;
    };
    if (bound != 0)
        return fail("bind", bindError);
    if (group != static_cast<gid_t>(-1) && chown(temporary.c_str(), static_cast<uid_t>(-1), group) != 0)
        return fail("chown", errno);
    if (chmod(temporary.c_str(), mode) != 0)
        return fail("chmod", errno);
    if (listen(m_listen, 64) != 0)
        return fail("listen", errno);
    // A rename keeps device and inode, so the values read here still identify the socket at its
    // final path, and the destructor compares against them.
    if (lstat(temporary.c_str(), &info) != 0)
        return fail("stat", errno);
    if (rename(temporary.c_str(), path.c_str()) != 0)
        return fail("rename", errno);
    m_path = path;
    m_device = info.st_dev;
    m_inode = info.st_ino;

    // The watch is level-triggered, so a client that connected between listen and this call is
    // still reported.
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = m_listen;
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_listen, &event);
    return true;
}

CPanelServer::Connection *CPanelServer::Find(int fd)
{
    for (auto &connection : m_connections) {
        if (connection->fd == fd)
            return connection.get();
    }
    return nullptr;
}

// Handles at most 32 events a call; others stay ready and are reported by the next call. A failed
// or interrupted epoll_wait gives -1, and the loop does nothing.
void CPanelServer::ProcessEvents(int timeoutMs)
{
    epoll_event events[32];
    const int count = epoll_wait(m_epoll, events, 32, timeoutMs);
    for (int i = 0; i < count; ++i) {
        const int fd = events[i].data.fd;
        if (fd == m_listen) {
            Accept();
            continue;
        }
        // An earlier event of this batch may have dropped this connection, for example through an
        // eviction in Accept.
        Connection *connection = Find(fd);
        if (!connection)
            continue;
        if (events[i].events & EPOLLOUT)
            Flush(*connection);
        // Looked up again because Flush may just have destroyed the connection. Hang-ups and
        // errors go to OnReadable too, where recv reports them.
        if ((connection = Find(fd)) && (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
            OnReadable(*connection);
    }
}

void CPanelServer::Accept()
{
    for (;;) {
        const int fd = accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        ucred credentials{};
        socklen_t length = sizeof credentials;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
            close(fd);
            continue;
        }
        const auto held = std::count_if(m_connections.begin(), m_connections.end(),
                                        [&](const std::unique_ptr<Connection> &c) { return c->user == credentials.uid; });
        // A user at the limit gives up one of their own places: of 8 connections the oldest goes,
        // and the new one makes 8 again. Below that limit somebody loses a place only when all 32
        // are taken, an idle connection first.
        if (static_cast<std::size_t>(held) >= kMaxConnectionsPerUser)
            EvictOldestOf(credentials.uid);
        else if (m_connections.size() >= kMaxConnections && !EvictIdle())
            EvictFromBusiestUser();
        // Held by pointer so that a reference to a Connection stays valid when the vector moves
        // its elements.
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->user = credentials.uid;
        connection->serial = m_nextSerial++;
        connection->events = EPOLLIN;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
            close(fd);
            continue;
        }
        m_connections.push_back(std::move(connection));
    }
}

// lastActive changes only when bytes arrive, so sending answers does not count as activity.
// Looking at the longest-silent connection is enough: if that one has been silent for 2.9 seconds,
// no other has reached the limit of 3 either.
bool CPanelServer::EvictIdle()
{
    const auto oldest = std::min_element(m_connections.begin(), m_connections.end(),
                                         [](const std::unique_ptr<Connection> &a, const std::unique_ptr<Connection> &b) {
                                             return a->lastActive < b->lastActive;
                                         });
    if (oldest == m_connections.end() || std::chrono::steady_clock::now() - (*oldest)->lastActive < kIdleEviction)
        return false;
    Drop((*oldest)->fd);
    return true;
}

void CPanelServer::EvictOldestOf(uid_t user)
{
    Connection *oldest = nullptr;
    for (const auto &c : m_connections)
        if (c->user == user && (oldest == nullptr || c->serial < oldest->serial))
            oldest = c.get();
    if (oldest != nullptr)
        Drop(oldest->fd);
}

// Counts anew for each connection. The strict comparison leaves a tie to the user met first in
// m_connections.
void CPanelServer::EvictFromBusiestUser()
{
    uid_t busiest = 0;
    std::ptrdiff_t most = 0;
    for (const auto &c : m_connections) {
        const auto held = std::count_if(m_connections.begin(), m_connections.end(),
                                        [&](const std::unique_ptr<Connection> &o) { return o->user == c->user; });
        if (held > most) {
            most = held;
            busiest = c->user;
        }
    }
    if (most > 0)
        EvictOldestOf(busiest);
}

void CPanelServer::OnReadable(Connection &connection)
{
    // epoll reports hang-ups and errors even when EPOLLIN is not asked for, so a paused or closing
    // connection has to be turned away here as well.
    if (!connection.reading || connection.closing)
        return;
    std::uint8_t chunk[4096];
    const ssize_t got = recv(connection.fd, chunk, sizeof(chunk), 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (got <= 0) {
        // The client is done. A request it left unfinished is answered, then the connection ends.
        if (got == 0 && !connection.in.empty()) {
            const std::vector<std::uint8_t> answer = EncodePanelAnswer(kPanelResultInvalidData, {});
            connection.out.insert(connection.out.end(), answer.begin(), answer.end());
            connection.in.clear();
            // Must be set before Flush, which drops a closing connection once its last answer is
            // out, now or at a later EPOLLOUT.
            connection.closing = true;
            Flush(connection);
            return;
        }
        Drop(connection.fd);
        return;
    }
    connection.lastActive = std::chrono::steady_clock::now();
    connection.in.insert(connection.in.end(), chunk, chunk + got);
    Answer(connection);
    Flush(connection);
}

// Answers the complete requests in the buffer in order and keeps an unfinished tail for the next
// read. If 10 bytes hold two requests of 4, used ends at 8 and the last 2 stay. Malformed data
// discards the whole buffer, since no later request boundary is known.
void CPanelServer::Answer(Connection &connection)
{
    std::size_t used = 0;
    while (used < connection.in.size()) {
        const auto rest = std::span<const std::uint8_t>(connection.in).subspan(used);
        const PanelParse<PanelRequest> parse = DecodePanelRequest(rest);
        if (parse.status == PanelDecode::Incomplete)
            break;
        std::vector<std::uint8_t> answer;
        if (parse.status == PanelDecode::Malformed) {
            answer = EncodePanelAnswer(kPanelResultInvalidData, {});
            connection.closing = true;
            used = connection.in.size();
        } else {
            const PanelAnswer reply = m_driver.Handle(connection.session, parse.message);
            answer = EncodePanelAnswer(reply.result, reply.output);
            used += parse.consumed;
        }
        connection.out.insert(connection.out.end(), answer.begin(), answer.end());
        if (connection.closing)
            break;
    }
    connection.in.erase(connection.in.begin(), connection.in.begin() + static_cast<std::ptrdiff_t>(used));
}

// Sends what the socket takes and leaves the rest for EPOLLOUT. MSG_NOSIGNAL turns a vanished
// client into an error that drops it, instead of a SIGPIPE.
void CPanelServer::Flush(Connection &connection)
{
    while (!connection.out.empty()) {
        const ssize_t sent = send(connection.fd, connection.out.data(), connection.out.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (sent <= 0) {
            Drop(connection.fd);
            return;
        }
        connection.out.erase(connection.out.begin(), connection.out.begin() + sent);
    }
    if (connection.out.empty() && connection.closing) {
        Drop(connection.fd);
        return;
    }
    UpdateInterest(connection);
}

// With nothing to send it watches for input; with 1 to 65535 bytes waiting, for input and output;
// from 65536 bytes, or while closing, for output alone. Reading resumes once Flush brings the
// backlog below the limit.
void CPanelServer::UpdateInterest(Connection &connection)
{
    const bool reading = !connection.closing && connection.out.size() < kMaxPendingOutput;
    const unsigned events = (reading ? EPOLLIN : 0u) | (connection.out.empty() ? 0u : static_cast<unsigned>(EPOLLOUT));
    connection.reading = reading;
    if (events == connection.events)
        return;
    epoll_event event{};
    event.events = events;
    event.data.fd = connection.fd;
    epoll_ctl(m_epoll, EPOLL_CTL_MOD, connection.fd, &event);
    connection.events = events;
}

// Takes the descriptor by value, since callers pass a field of the very connection that erase
// destroys. A descriptor that is no longer in the list is ignored.
void CPanelServer::Drop(int fd)
{
    const auto found = std::find_if(m_connections.begin(), m_connections.end(),
                                    [fd](const std::unique_ptr<Connection> &item) { return item->fd == fd; });
    if (found == m_connections.end())
        return;
    m_driver.EndSession((*found)->session);
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    close(fd);
    m_connections.erase(found);
}
