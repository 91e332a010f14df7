#pragma once

#include "platform/device/PanelDevice.h"

#include <chrono>
#include <string>
#include <vector>

// The panel device served by kestrofon-paneld on a Unix-domain socket. Opening connects: to
// $XDG_RUNTIME_DIR/kestrofon/zebkola (a user's simulator or driver), else to /run/kestrofon/zebkola (the
// system's hardware driver); when nobody listens the device does not open.
//
// Each Control call sends one request and blocks until its answer arrives, at most the timeout for each
// send and receive; ControlAll sends all its requests in one write and then reads their answers in turn,
// so the daemon is woken once for them and the caller waits once. A broken connection, a timeout or a
// malformed answer closes the device, and later calls fail at once. A device lost that way comes back by
// itself, so that a daemon that was restarted or was once too slow to answer serves the player again:
// after a pause, the next Control call connects to the same socket again. The pause doubles after each return that fails, up to kLongestReturnPauseMs, so
// a daemon that hangs costs one timeout now and then, not one on every call. Close ends that for good.
// Not thread-safe. Never raises SIGPIPE.
class CSocketPanelDevice : public CPanelDevice
{
  public:
    static constexpr int kDefaultTimeoutMs = 1000;
    static constexpr int kFirstReturnPauseMs = 1000;
    static constexpr int kLongestReturnPauseMs = 32000;

    // Looks for the socket at the default places, read from the environment at Open.
    CSocketPanelDevice();
    // Connects to this socket only.
    explicit CSocketPanelDevice(std::string path);
    ~CSocketPanelDevice() override;
    CSocketPanelDevice(const CSocketPanelDevice &) = delete;
    CSocketPanelDevice &operator=(const CSocketPanelDevice &) = delete;

    bool Open() override;
    void Close() override;
    bool IsOpen() const override { return m_fd >= 0; }
    bool Control(std::uint32_t code, std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                 std::size_t &returned) override;
    void ControlAll(std::span<SCall> calls) override;

    void SetTimeout(int milliseconds)
    {
        m_timeoutMs = milliseconds;
        ApplyTimeout();
    }
    // The first pause before a lost device connects again.
    void SetReturnPause(int milliseconds)
    {
        m_firstReturnPause = m_returnPause = std::chrono::milliseconds(milliseconds);
    }
    // The socket connected to, empty when not open.
    const std::string &ConnectedPath() const { return m_connected; }

    // The socket paths tried, in order, for the value of XDG_RUNTIME_DIR (null when unset). Only an
    // absolute runtime folder counts, as the base directory rules say.
    static std::vector<std::string> DefaultPaths(const char *runtimeDir);
    static constexpr const char *kSystemPath = "/run/kestrofon/zebkola";

  private:
    bool Connect(const std::string &path);
    bool SendAll(const std::uint8_t *data, std::size_t size);
    bool ReceiveAll(std::uint8_t *data, std::size_t size);
    // Reads one answer into call; false when the connection can no longer be trusted.
    bool ReceiveAnswer(SCall &call);
    void ApplyTimeout();
    void CloseSocket();
    void Lose();
    bool Return();
    void ScheduleReturn();

    std::string m_path; // empty: the default places
    std::string m_connected;
    int m_fd = -1;
    int m_timeoutMs = kDefaultTimeoutMs;

    using Clock = std::chrono::steady_clock;
    std::string m_lostPath; // the socket of a device lost while in use; empty when there is none to return to
    Clock::time_point m_returnAt;
    std::chrono::milliseconds m_firstReturnPause{kFirstReturnPauseMs};
    std::chrono::milliseconds m_returnPause{kFirstReturnPauseMs};
};
