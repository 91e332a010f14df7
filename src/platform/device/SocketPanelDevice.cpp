#include "platform/device/SocketPanelDevice.h"

#include "platform/device/PanelProtocol.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

CSocketPanelDevice::CSocketPanelDevice() = default;

CSocketPanelDevice::CSocketPanelDevice(std::string path) : m_path(std::move(path)) {}

CSocketPanelDevice::~CSocketPanelDevice()
{
    Close();
}

std::vector<std::string> CSocketPanelDevice::DefaultPaths(const char *runtimeDir)
{
    std::vector<std::string> paths;
    if (runtimeDir && runtimeDir[0] == '/') {
        std::string base(runtimeDir);
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
        paths.push_back(base + (base == "/" ? "" : "/") + "kestrofon/zebkola");
    }
    if (std::find(paths.begin(), paths.end(), kSystemPath) == paths.end())
        paths.emplace_back(kSystemPath);
    return paths;
}

// The send timeout also bounds connect, should a hung daemon's queue be full.
static void SetTimeouts(int fd, int milliseconds)
{
    timeval limit{};
    limit.tv_sec = milliseconds / 1000;
    limit.tv_usec = (milliseconds % 1000) * 1000;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
}

bool CSocketPanelDevice::Connect(const std::string &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    SetTimeouts(fd, m_timeoutMs);
    int result;
    do
        result = connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        close(fd);
        return false;
    }
    m_fd = fd;
    m_connected = path;
    return true;
}

bool CSocketPanelDevice::Open()
{
    if (IsOpen())
        return true;
    if (!m_path.empty())
        return Connect(m_path);
    for (const std::string &path : DefaultPaths(std::getenv("XDG_RUNTIME_DIR"))) {
        if (Connect(path))
            return true;
    }
    return false;
}

void CSocketPanelDevice::Close()
{
    CloseSocket();
    m_lostPath.clear();
}

void CSocketPanelDevice::CloseSocket()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_connected.clear();
}

// The connection is of no more use (broken, out of step, or its daemon too slow): drop it and come back later.
void CSocketPanelDevice::Lose()
{
    m_lostPath = m_connected;
    CloseSocket();
    ScheduleReturn();
}

void CSocketPanelDevice::ScheduleReturn()
{
    m_returnAt = Clock::now() + m_returnPause;
    m_returnPause = std::min(m_returnPause * 2, std::chrono::milliseconds(kLongestReturnPauseMs));
}

// Connects again to the socket of a lost device once its pause is over.
bool CSocketPanelDevice::Return()
{
    if (m_lostPath.empty() || Clock::now() < m_returnAt)
        return false;
    if (Connect(m_lostPath))
        return true;
    ScheduleReturn();
    return false;
}

bool CSocketPanelDevice::SendAll(const std::uint8_t *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t sent = send(m_fd, data, size, MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            size -= static_cast<std::size_t>(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else {
            return false; // closed, an error, or the send timeout ran out
        }
    }
    return true;
}

bool CSocketPanelDevice::ReceiveAll(std::uint8_t *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t got = recv(m_fd, data, size, 0);
        if (got > 0) {
            data += got;
            size -= static_cast<std::size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            return false; // the daemon closed the connection, an error, or the receive timeout ran out
        }
    }
    return true;
}

void CSocketPanelDevice::ApplyTimeout()
{
    if (m_fd >= 0)
        SetTimeouts(m_fd, m_timeoutMs);
}

bool CSocketPanelDevice::Control(std::uint32_t code, std::span<const std::uint8_t> input,
                                 std::span<std::uint8_t> output, std::size_t &returned)
{
    SCall call{code, input, output};
    ControlAll({&call, 1});
    returned = call.returned;
    return call.done;
}

// All the requests go out in one write, and the daemon answers them in order: one wake-up for the lot.
void CSocketPanelDevice::ControlAll(std::span<SCall> calls)
{
    for (SCall &call : calls) {
        call.returned = 0;
        call.done = false;
    }
    if (calls.empty() || (!IsOpen() && !Return()))
        return;
    std::vector<std::uint8_t> requests;
    for (const SCall &call : calls) {
        if (call.input.size() > kPanelMaxInput)
            continue; // refused here, never sent
        const std::vector<std::uint8_t> request = EncodePanelRequest(call.code, call.input);
        requests.insert(requests.end(), request.begin(), request.end());
    }
    if (requests.empty())
        return;
    if (!SendAll(requests.data(), requests.size())) {
        Lose();
        return;
    }
    for (SCall &call : calls) {
        if (call.input.size() <= kPanelMaxInput && !ReceiveAnswer(call)) {
            Lose(); // out of step with the daemon: nothing later on this connection could be trusted
            return;
        }
    }
}

bool CSocketPanelDevice::ReceiveAnswer(SCall &call)
{
    std::array<std::uint8_t, kPanelHeaderSize + kPanelMaxOutput> answer{};
    if (!ReceiveAll(answer.data(), kPanelHeaderSize))
        return false;
    const std::uint32_t length =
        answer[4] | answer[5] << 8 | answer[6] << 16 | static_cast<std::uint32_t>(answer[7]) << 24;
    if (length > kPanelMaxOutput || !ReceiveAll(answer.data() + kPanelHeaderSize, length))
        return false;
    // The daemon answers on this connection: a later loss starts again from the first pause.
    m_lostPath.clear();
    m_returnPause = m_firstReturnPause;
    const PanelParse<PanelAnswer> parse =
        DecodePanelAnswer(std::span<const std::uint8_t>(answer.data(), kPanelHeaderSize + length));
    if (parse.status != PanelDecode::Complete || parse.message.result != kPanelResultSuccess ||
        parse.message.output.size() > call.output.size())
        return true;
    std::copy(parse.message.output.begin(), parse.message.output.end(), call.output.begin());
    call.returned = parse.message.output.size();
    call.done = true;
    return true;
}
