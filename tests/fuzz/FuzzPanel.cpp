// The panel protocol decoders and the daemon's request handling: up to four clients of a real panel server
// send the input's bytes in turn, and whatever they send, the ports see only the accesses a panel needs.
//
// Input: a run of records, each a byte choosing the client (low two bits; 0xFF closes that client instead),
// a length byte and that many bytes to send.

#include "FuzzInput.h"

#include "PanelServer.h"
#include "platform/device/PanelProtocol.h"
#include "platform/ports/EcPorts.h"
#include "platform/ports/EcSimulator.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

// The simulator behind a guard that stops the run at the first access outside the whitelist.
class CWhitelistPorts final : public CPortAccess
{
  public:
    std::uint8_t ReadByte(std::uint16_t port) override
    {
        FUZZ_CHECK(port == kEcStatusPort || port == kKeyFlagPort || port == kKeyFlagPortAlt);
        return m_sim.ReadByte(port);
    }
    std::uint16_t ReadWord(std::uint16_t port) override
    {
        FUZZ_CHECK(port == kKeyFlagPort);
        return m_sim.ReadWord(port);
    }
    void WriteByte(std::uint16_t port, std::uint8_t value) override
    {
        if (port == kEcCommandPort) {
            FUZZ_CHECK(value >= kPanelCommandFirst && value <= kPanelCommandLast);
            m_commandPending = true;
        } else if (port == kEcDataPort) {
            // A data byte only right after a command.
            FUZZ_CHECK(m_commandPending);
            m_commandPending = false;
        } else {
            FUZZ_CHECK(port == kKeyFlagPort || port == kKeyFlagPortAlt);
            FUZZ_CHECK(value == 0);
            m_commandPending = false;
        }
        m_sim.WriteByte(port, value);
    }

  private:
    CEcSimulator m_sim;
    bool m_commandPending = false;
};

struct SServer {
    CWhitelistPorts ports;
    CPanelServer server{ports, {}};
    std::string path;

    SServer()
    {
        char folder[] = "/tmp/kestrofon-fuzz-panel.XXXXXX";
        FUZZ_CHECK(mkdtemp(folder) != nullptr);
        path = std::string(folder) + "/zebkola";
        std::string error;
        if (!server.Listen(path, 0600, static_cast<gid_t>(-1), error)) {
            std::fprintf(stderr, "listen: %s\n", error.c_str());
            std::abort();
        }
    }
};

SServer &Server()
{
    static SServer *server = new SServer(); // lives for the whole run
    return *server;
}

int Connect(const std::string &path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    FUZZ_CHECK(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    FUZZ_CHECK(connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0);
    return fd;
}

// Reads what has come back and checks that it is a run of well-formed answers.
void Drain(int fd, std::vector<std::uint8_t> &pending)
{
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        pending.insert(pending.end(), buffer, buffer + n);
    }
    for (;;) {
        const PanelParse<PanelAnswer> parse = DecodePanelAnswer(pending);
        FUZZ_CHECK(parse.status != PanelDecode::Malformed);
        if (parse.status == PanelDecode::Incomplete)
            break;
        FUZZ_CHECK(parse.consumed >= kPanelHeaderSize && parse.consumed <= pending.size());
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(parse.consumed));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    // The pure decoders over the raw input.
    const PanelParse<PanelRequest> request = DecodePanelRequest(bytes);
    if (request.status == PanelDecode::Complete) {
        FUZZ_CHECK(request.consumed <= size && request.message.input.size() <= kPanelMaxInput);
        FUZZ_CHECK(DecodePanelRequest(EncodePanelRequest(request.message.code, request.message.input)).message ==
                   request.message);
    }
    const PanelParse<PanelAnswer> answer = DecodePanelAnswer(bytes);
    if (answer.status == PanelDecode::Complete)
        FUZZ_CHECK(answer.consumed <= size && answer.message.output.size() <= kPanelMaxOutput);

    SServer &server = Server();
    std::array<int, 4> clients{-1, -1, -1, -1};
    std::array<std::vector<std::uint8_t>, 4> answers;
    std::size_t i = 0;
    while (i + 2 <= size) {
        const std::uint8_t which = data[i];
        const std::size_t length = std::min<std::size_t>(data[i + 1], size - i - 2);
        const std::size_t client = which & 3u;
        if (which == 0xFF) {
            if (clients[client] >= 0) {
                close(clients[client]);
                clients[client] = -1;
                answers[client].clear();
            }
        } else {
            if (clients[client] < 0) {
                clients[client] = Connect(server.path);
                server.server.ProcessEvents(0);
            }
            if (length > 0)
                FUZZ_CHECK(send(clients[client], data + i + 2, length, MSG_NOSIGNAL) >= 0 || errno == EPIPE ||
                           errno == ECONNRESET || errno == EAGAIN);
            server.server.ProcessEvents(0);
            Drain(clients[client], answers[client]);
        }
        i += 2 + length;
    }
    for (int fd : clients)
        if (fd >= 0)
            close(fd);
    // Let the server see every end, so no session outlives this input.
    for (int round = 0; round < 4; ++round)
        server.server.ProcessEvents(0);
    return 0;
}
