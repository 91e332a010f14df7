#pragma once

#include "platform/mixer/MixerLayer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

// A mixer layer whose every answer is set up by the test, with one line and the controls the test gives it.
// An open device holds a real pipe as its poll descriptor, so a leaked device shows as a leaked descriptor,
// and writing to the pipe (Notify) makes a change notice ready.
//
// The layer says its calls cannot stall, so its callers wait for each call as if they made it themselves,
// unless mayStall is set; a gate then lets the test hold the device's writes as a stopped server would.

// Holds every write that reaches it while held.
class CFakeGate
{
  public:
    void Hold()
    {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
        m_changed.notify_all();
    }
    // Waits until a write is held here.
    void WaitForWaiter()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_waiting > 0; });
    }
    void Pass()
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_held; });
        --m_waiting;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    int m_waiting = 0;
};

// The volume control a fake line has unless a test says otherwise.
inline constexpr MixerControlInfo kFakeVolumeControl{5, kMixerControlVolume, 0, 0, 0, 65535, 256};

struct FakeMixerSetup {
    std::uint32_t deviceCount = 1;
    int outputResult = 0;
    std::uint32_t mixerId = 7;
    int openResult = 0;
    int lineResult = 0; // result of the lookups of the speakers line and of the line by id
    int controlsResult = 0;
    int readResult = 0;
    MixerLineInfo line{42, 2, 0};
    std::vector<MixerControlInfo> controls = std::vector<MixerControlInfo>(1, kFakeVolumeControl);
    int eventsResult = 0;
    std::vector<std::uint32_t> changedIds; // reported by every HandleEvents
    bool mayStall = false;
    CFakeGate *writeGate = nullptr; // every write passes it first
    CFakeGate *openGate = nullptr;  // and every opening
};

struct FakeMixerLog {
    struct Write {
        std::uint32_t controlId;
        std::uint32_t channels;
        std::uint32_t items;
        std::vector<std::uint32_t> values;
        bool operator==(const Write &) const = default;
    };
    WaveFormat probedFormat{};
    std::uint32_t openedId = 0xFFFFFFFF;
    // Counted on the mixer's thread, looked at by the test's.
    std::atomic<int> liveDevices = 0;
    std::atomic<int> opens = 0;
    std::atomic<int> handleEventsCalls = 0;
    std::vector<Write> writes;
    std::map<std::uint32_t, std::vector<std::uint32_t>> values; // per control id, channel by channel
};

class CFakeMixerDevice : public CMixerDevice
{
  public:
    CFakeMixerDevice(const FakeMixerSetup &setup, FakeMixerLog &log) : m_setup(setup), m_log(log)
    {
        ++m_log.liveDevices;
        if (pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            m_pipe[0] = m_pipe[1] = -1;
    }
    ~CFakeMixerDevice() override
    {
        --m_log.liveDevices;
        for (int fd : m_pipe)
            if (fd >= 0)
                close(fd);
    }

    void Notify() { (void)!write(m_pipe[1], "n", 1); }

    int GetSpeakersLine(MixerLineInfo &line) override { return GetLine(m_setup.line.lineId, line); }
    int GetLine(std::uint32_t lineId, MixerLineInfo &line) override
    {
        if (m_setup.lineResult != 0)
            return m_setup.lineResult;
        if (lineId != m_setup.line.lineId)
            return -ENOENT;
        line = m_setup.line;
        line.controls = static_cast<std::uint32_t>(m_setup.controls.size());
        return 0;
    }
    int GetLineControl(std::uint32_t lineId, std::uint32_t type, MixerControlInfo &control) override
    {
        if (lineId != m_setup.line.lineId || m_setup.controlsResult != 0)
            return -ENOENT;
        for (const MixerControlInfo &candidate : m_setup.controls)
            if (candidate.type == type) {
                control = candidate;
                return 0;
            }
        control.controlId = 0xBAD; // a failed lookup may leave junk behind
        return -ENOENT;
    }
    int GetLineControls(std::uint32_t lineId, std::vector<MixerControlInfo> &controls) override
    {
        if (lineId != m_setup.line.lineId || m_setup.controlsResult != 0)
            return -ENOENT;
        controls = m_setup.controls;
        return 0;
    }
    int GetControlDetails(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                          std::span<std::uint32_t> values) override
    {
        if (m_setup.readResult != 0)
            return m_setup.readResult;
        const auto found = m_log.values.find(controlId);
        if (found == m_log.values.end() || items != 0 || channels > found->second.size() || values.size() != channels)
            return -EINVAL;
        std::copy_n(found->second.begin(), channels, values.begin());
        return 0;
    }
    int SetControlDetails(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                          std::span<const std::uint32_t> values) override
    {
        if (m_setup.writeGate)
            m_setup.writeGate->Pass();
        m_log.writes.push_back({controlId, channels, items, {values.begin(), values.end()}});
        if (items == 0)
            m_log.values[controlId].assign(values.begin(), values.end());
        return 0;
    }
    std::vector<pollfd> PollDescriptors() override
    {
        if (m_pipe[0] < 0)
            return {};
        return {pollfd{m_pipe[0], POLLIN, 0}};
    }
    int HandleEvents(const std::function<void(std::uint32_t controlId)> &changed) override
    {
        ++m_log.handleEventsCalls;
        if (m_setup.eventsResult < 0)
            return m_setup.eventsResult; // the descriptor stays ready, as a dead connection's would
        char drain[16];
        while (read(m_pipe[0], drain, sizeof drain) > 0) {
        }
        for (std::uint32_t id : m_setup.changedIds)
            changed(id);
        return static_cast<int>(m_setup.changedIds.size());
    }

  private:
    const FakeMixerSetup &m_setup;
    FakeMixerLog &m_log;
    int m_pipe[2] = {-1, -1};
};

class CFakeMixerLayer : public CMixerLayer
{
  public:
    FakeMixerSetup setup;
    FakeMixerLog log;
    CFakeMixerDevice *device = nullptr; // the last device opened; valid while it is open

    std::uint32_t DeviceCount() override { return setup.deviceCount; }
    bool CallsMayStall() const override { return setup.mayStall; }
    int DefaultOutputMixer(const WaveFormat &format, std::uint32_t &mixerId) override
    {
        log.probedFormat = format;
        if (setup.outputResult != 0)
            return setup.outputResult;
        mixerId = setup.mixerId;
        return 0;
    }
    int Open(std::uint32_t mixerId, std::unique_ptr<CMixerDevice> &out) override
    {
        if (setup.openGate)
            setup.openGate->Pass();
        log.openedId = mixerId;
        ++log.opens;
        if (setup.openResult != 0)
            return setup.openResult;
        auto opened = std::make_unique<CFakeMixerDevice>(setup, log);
        device = opened.get();
        out = std::move(opened);
        return 0;
    }
};
