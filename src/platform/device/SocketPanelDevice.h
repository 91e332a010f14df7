#pragma once

#include "platform/device/PanelDevice.h"

#include <string>
#include <vector>

// The panel device served by kestrofon-paneld on a Unix-domain socket. Opening connects: to
// $XDG_RUNTIME_DIR/kestrofon/zebkola (a user's simulator or driver), else to /run/kestrofon/zebkola (the
// system's hardware driver); when nobody listens the device does not open.
//
// Each Control call sends one request and blocks until its answer arrives, at most the timeout for each
// send and receive. A broken connection, a timeout or a malformed answer closes the device for good:
// later calls fail at once. Not thread-safe. Never raises SIGPIPE.
class CSocketPanelDevice : public CPanelDevice
{
  public:
    static constexpr int kDefaultTimeoutMs = 1000;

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

    void SetTimeout(int milliseconds)
    {
        m_timeoutMs = milliseconds;
        ApplyTimeout();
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
    void ApplyTimeout();

    std::string m_path; // empty: the default places
    std::string m_connected;
    int m_fd = -1;
    int m_timeoutMs = kDefaultTimeoutMs;
};
