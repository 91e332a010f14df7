#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

class CPortAccess;
class CPanelDevice;

// The byte-level link to the notebook's panel controller: one-byte commands with an optional data byte, and
// the key flag register. Two transports, chosen once by the system's version: the port link reaches the
// embedded controller's ports directly (the old Windows family); the driver link goes through the panel
// device (everything else, Linux included, where the device is kestrofon-paneld's socket).
//
// Window thread only. Every operation stands alone and reports nothing. Port sends busy-wait on the
// status port; driver sends may also sleep, 100 ms per retry, at most kDriverRounds times for each byte.
// A driver status of 0xFF is no controller at all: the send gives up at once, as a port send does.
//
// The driver link makes the device calls the rules ask for, in their order, but hands the device every call
// whose making does not hang on an answer still to come together with the one before it: a write and the
// status read after it, another status read when a byte follows, the key flag read and its clear. Over the
// daemon's socket that is one round trip where there were two or three.
class CPanelLink
{
  public:
    // The system's version as Windows gives it; the platform layer gives a Linux record.
    struct VersionRecord {
        bool available = false; // false: the system gave no version
        unsigned major = 0;
        unsigned minor = 0;
        int platformId = 0;
    };
    static constexpr int kPlatformWin32s = 0;
    static constexpr int kPlatformWindows = 1; // 95, 98, Me
    static constexpr int kPlatformWin32Nt = 2;
    static constexpr int kPlatformWinCe = 3;
    static constexpr int kPlatformLinux = 0x100;

    struct SystemChoice {
        int osVersion = 0;
        int portMode = 0;
        bool operator==(const SystemChoice &) const = default;
    };

    using SleepFunction = std::function<void(std::chrono::milliseconds)>;

    // A command and its data byte (kNoData: none).
    struct SSend {
        std::uint8_t command = 0;
        std::uint8_t data = 0;
    };

    static constexpr int kDriverRounds = 10; // rounds of a driver send's step before it gives up
    static constexpr int kReadyPolls = 801;  // status reads of one WaitReady
    static constexpr std::chrono::milliseconds kRetryWait{100};

    // ports and device are shared with the caller (the platform bundle, a test). Null ones are replaced by
    // the real Linux parts: the machine's ports, the socket device at its default places. An empty sleep
    // really sleeps.
    explicit CPanelLink(std::shared_ptr<CPortAccess> ports = nullptr, std::shared_ptr<CPanelDevice> device = nullptr,
                        VersionRecord version = HostVersion(), SleepFunction sleep = {});

    // The transport the version selects; a pure function.
    static SystemChoice DetectSystem(const VersionRecord &record);
    // The running kernel's version on the Linux platform.
    static VersionRecord HostVersion();

    // Sets m_osVersion and m_portMode from the version given at construction.
    void DetectSystem();
    // Opens the link and probes the controller: m_open, m_answers.
    void Open();
    // Closes the device, if open.
    void Close();
    // Sends command and, unless data is 0xFF, the data byte over the chosen link.
    void Send(std::uint8_t command, std::uint8_t data);
    // Sends one after the other, as Send would; on the driver link the status read that ends one send also
    // starts the next.
    void SendAll(std::span<const SSend> sends);
    void PortSend(std::uint8_t command, std::uint8_t data);
    void DriverSend(std::uint8_t command, std::uint8_t data);
    // Status reads until the input buffer is clear: 0 when it cleared, 0xFF when it did not.
    int WaitReady();

    void PortReadKeys();
    void PortClearKeys();
    void DriverReadKeys();
    void DriverClearKeys();
    // Reads the key flags into KeyFlags() and clears them in the hardware.
    void ReadKeys();

    // The key flags read last (kPanelKey* bits), 0 when none. The driver link whose controller never answered
    // reads nothing and leaves them; the player forgets them after every tick.
    std::uint8_t KeyFlags() const { return m_keyFlags; }
    void SetKeyFlags(std::uint8_t flags) { m_keyFlags = flags; }
    void ClearKeyFlags() { m_keyFlags = 0; }

    // The link may be used: the port link, or the driver link once the device is open.
    bool Usable() const { return m_portMode || m_open; }

    int m_portMode = 0;
    int m_answers = 0;
    int m_osVersion = 0;
    std::uint8_t m_open = 0;
    std::shared_ptr<CPanelDevice> m_device;

  private:
    // What a driver status read says.
    enum class EStatus { None, Ready, Busy, Absent };
    static EStatus Judge(bool done, std::size_t returned, std::uint8_t status);
    // Status reads from the (done + 1)th of a WaitReady on.
    EStatus Poll(int done);
    bool DriverCall(std::uint32_t code, std::span<const std::uint8_t> input, std::uint8_t *result);
    // One byte with the waits around it. next: another byte follows, whose first status read goes with this
    // byte's write; ahead carries that read's finding from one step to the next.
    bool DriverStep(std::uint32_t code, std::span<const std::uint8_t> input, bool next, EStatus &ahead);
    void DriverSendAll(std::span<const SSend> sends);
    bool PortWaitInputClear(int polls);
    std::uint8_t ReadFallbackKeys();

    std::shared_ptr<CPortAccess> m_ports;
    VersionRecord m_version;
    SleepFunction m_sleep;
    bool m_keysAtPrimary = false; // the key register at 0x040F has answered: its clear can go with its read
    std::uint8_t m_keyFlags = 0;
};
