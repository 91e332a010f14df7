#include "volume/MixerWorker.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// The format the default output is probed with: 22050 Hz, mono, 16-bit PCM.
constexpr WaveFormat kProbeFormat{kWaveFormatPcm, 1, 22050, 44100, 2, 16};

constexpr std::chrono::milliseconds kFirstRetry{250};
constexpr std::chrono::milliseconds kLongestRetry{5000};
// A connection lost sooner than this after it was made is not made again at once, but after the back-off: a
// server that takes connections and then drops them is not hammered.
constexpr std::chrono::milliseconds kSteadyConnection{1000};

// A details buffer of count values all equal to fill; false when it cannot be had, which the callers treat
// like a failed mixer call.
bool MakeDetails(std::size_t count, std::uint32_t fill, std::vector<std::uint32_t> &values)
{
    if (count == 0)
        return false;
    try {
        values.assign(count, fill);
    } catch (const std::bad_alloc &) {
        return false;
    } catch (const std::length_error &) {
        return false;
    }
    return true;
}

// A failed write that says something about the request rather than the connection; anything else (EIO from a
// sound server's plugin whose server went away, EPIPE, ENODEV, ...) is taken for a lost connection.
bool IsRequestError(int err)
{
    return err == -EINVAL || err == -ERANGE || err == -ENOENT || err == -EPERM || err == -ENOMEM;
}

// What an opening found; only the worker's thread sees it until it goes into the record.
struct Opening {
    std::unique_ptr<CMixerDevice> device;
    bool mixerRefused = false; // there is an output, but its mixer did not open (a sound server not up yet)
    bool lineFound = false;
    bool available = false;
    std::uint32_t lineId = 0;
    MixerControlInfo control;
    std::int32_t channels = 0;
    std::uint32_t value = CMixerWorker::kInvalidValue;
};

std::uint32_t ReadFirstChannel(CMixerDevice &device, std::uint32_t controlId, std::int32_t channels)
{
    std::vector<std::uint32_t> values;
    if (channels < 1 || !MakeDetails(static_cast<std::size_t>(channels), 0, values))
        return CMixerWorker::kInvalidValue;
    if (device.GetControlDetails(controlId, static_cast<std::uint32_t>(channels), 0, values) != 0)
        return CMixerWorker::kInvalidValue;
    return values[0];
}

Opening Open(CMixerLayer &layer)
{
    Opening found;
    if (layer.DeviceCount() == 0)
        return found;
    // The layer opens the default output in the probe format and closes it again at once, and opens the mixer
    // that serves it; a failed probe leaves nothing open.
    std::uint32_t mixerId = 0;
    if (layer.OpenDefaultOutputMixer(kProbeFormat, mixerId, found.device) != 0 || !found.device) {
        found.device.reset();
        found.mixerRefused = true;
        return found;
    }
    MixerLineInfo line;
    if (found.device->GetSpeakersLine(line) != 0) {
        found.device.reset(); // without the line there is nothing to keep it open for
        return found;
    }
    if (found.device->GetLineControl(line.lineId, kMixerControlVolume, found.control) == 0) {
        found.available = !(found.control.flags & kMixerControlDisabled);
    } else {
        found.control = MixerControlInfo{};
    }
    found.lineFound = true;
    found.lineId = line.lineId;
    found.channels = static_cast<std::int32_t>(line.channels);
    if (found.available)
        found.value = ReadFirstChannel(*found.device, found.control.controlId, found.channels);
    return found;
}

void SwitchDeviceLine(CMixerDevice &device, std::uint32_t lineId, bool on)
{
    MixerLineInfo line;
    if (device.GetLine(lineId, line) != 0)
        return;
    std::vector<MixerControlInfo> controls;
    if (device.GetLineControls(lineId, controls) != 0 || controls.empty())
        return;

    for (const MixerControlInfo &control : controls) {
        std::uint32_t value = 0;
        switch (control.type) {
        case kMixerControlMute:
            value = on ? 0 : 1;
            break;
        case kMixerControlSingleSelect:
        case kMixerControlMux:
        case kMixerControlMultipleSelect:
        case kMixerControlMixer:
            value = on ? 1 : 0;
            break;
        default:
            continue;
        }
        const std::uint32_t channels = (control.flags & kMixerControlUniform) ? 1 : line.channels;
        const std::uint32_t items = (control.flags & kMixerControlMultiple) ? control.items : 0;
        std::vector<std::uint32_t> values;
        if (!MakeDetails(std::size_t{channels} * (items ? items : 1), value, values))
            continue;
        device.SetControlDetails(control.controlId, channels, items, values);
    }
}

} // namespace

struct CMixerWorker::Shared {
    explicit Shared(CMixerLayer &l) : layer(l), waits(!l.CallsMayStall()) {}
    ~Shared()
    {
        if (wakeFd >= 0)
            close(wakeFd);
    }
    Shared(const Shared &) = delete;
    Shared &operator=(const Shared &) = delete;

    void Wake() const
    {
        const std::uint64_t one = 1;
        (void)!write(wakeFd, &one, sizeof one);
    }

    CMixerLayer &layer;
    const bool waits;
    int wakeFd = -1;

    // Guarded by mutex.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    Record record;
    std::optional<std::uint32_t> pendingSet;
    std::optional<bool> pendingSwitch;
    bool pendingRead = false;
    bool stop = false;
    std::uint64_t requested = 1; // the first opening
    std::uint64_t done = 0;
    bool retryNow = false; // a volume was set while the mixer was closed
    std::optional<Clock::time_point> callSince; // a mixer call under way since then
    std::map<int, Notice> subscribers;
    int nextSubscriber = 1;

    // The worker's thread only.
    std::unique_ptr<CMixerDevice> device;
    std::uint32_t lineId = 0;
    bool lost = false; // the mixer was open and its connection went away
    Clock::time_point openedAt;
    Clock::time_point retryAt;
    std::chrono::milliseconds retryDelay{0};
};

namespace
{

std::mutex g_registryMutex;
std::map<const CMixerLayer *, std::weak_ptr<CMixerWorker>> g_registry;

} // namespace

std::shared_ptr<CMixerWorker> CMixerWorker::For(CMixerLayer &layer)
{
    std::lock_guard lock(g_registryMutex);
    std::weak_ptr<CMixerWorker> &entry = g_registry[&layer];
    if (std::shared_ptr<CMixerWorker> worker = entry.lock())
        return worker;
    auto worker = std::make_shared<CMixerWorker>(layer);
    entry = worker;
    return worker;
}

CMixerWorker::CMixerWorker(CMixerLayer &layer) : m_shared(std::make_shared<Shared>(layer)), m_layer(&layer)
{
    m_shared->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    try {
        if (m_shared->wakeFd < 0)
            throw std::system_error(errno, std::generic_category());
        m_thread = std::thread([shared = m_shared] { Run(shared); });
    } catch (const std::system_error &) {
        // Without a thread the mixer stays closed: an instance that is not available.
        std::lock_guard lock(m_shared->mutex);
        m_shared->record.answered = true;
        m_shared->done = m_shared->requested;
    }
}

CMixerWorker::~CMixerWorker()
{
    {
        std::lock_guard lock(g_registryMutex);
        const auto entry = g_registry.find(m_layer);
        if (entry != g_registry.end() && entry->second.expired())
            g_registry.erase(entry);
    }
    if (!m_thread.joinable())
        return;
    const std::uint64_t farewell = Request([](Shared &s) { s.stop = true; });
    bool finished = true;
    if (!m_shared->waits) {
        // Waits while the worker gets on; gives up on a mixer call that has lasted kFarewellWait.
        std::unique_lock lock(m_shared->mutex);
        const auto done = [&] { return m_shared->done >= farewell; };
        const auto held = [&] {
            return m_shared->callSince && Clock::now() - *m_shared->callSince >= kFarewellWait;
        };
        while (!done() && !held())
            m_shared->changed.wait_for(lock, std::chrono::milliseconds(10));
        finished = done();
    }
    // A worker held up by a stalled server ends by itself once the server answers or goes away; it keeps what
    // it uses alive and no longer looks at the layer unless it was opening the mixer.
    if (finished)
        m_thread.join();
    else
        m_thread.detach();
}

bool CMixerWorker::Waits() const
{
    return m_shared->waits;
}

CMixerWorker::Record CMixerWorker::State() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->record;
}

void CMixerWorker::WaitForAnswer() const
{
    std::unique_lock lock(m_shared->mutex);
    const auto answered = [this] { return m_shared->record.answered; };
    if (m_shared->waits)
        m_shared->changed.wait(lock, answered);
    else
        m_shared->changed.wait_for(lock, kFirstAnswerWait, answered);
}

std::uint32_t CMixerWorker::ReadVolume()
{
    if (m_shared->waits)
        WaitFor(Request([](Shared &s) { s.pendingRead = true; }));
    return State().value;
}

void CMixerWorker::SetVolume(std::uint32_t value)
{
    const std::uint64_t request = Request([value](Shared &s) {
        s.pendingSet = value;
        s.record.value = value;
        s.retryNow = true;
    });
    if (m_shared->waits)
        WaitFor(request);
}

void CMixerWorker::SwitchLine(bool on)
{
    const std::uint64_t request = Request([on](Shared &s) { s.pendingSwitch = on; });
    if (m_shared->waits)
        WaitFor(request);
}

bool CMixerWorker::Settle(std::chrono::milliseconds bound) const
{
    std::unique_lock lock(m_shared->mutex);
    const std::uint64_t upTo = m_shared->requested;
    return m_shared->changed.wait_for(lock, bound, [&] { return m_shared->done >= upTo; });
}

int CMixerWorker::Subscribe(Notice notice)
{
    std::lock_guard lock(m_shared->mutex);
    const int id = m_shared->nextSubscriber++;
    m_shared->subscribers.emplace(id, std::move(notice));
    return id;
}

void CMixerWorker::Unsubscribe(int id)
{
    // Notices go out under the lock, so none is on its way once this returns.
    std::lock_guard lock(m_shared->mutex);
    m_shared->subscribers.erase(id);
}

std::uint64_t CMixerWorker::Request(const std::function<void(Shared &)> &change)
{
    std::uint64_t request = 0;
    {
        std::lock_guard lock(m_shared->mutex);
        change(*m_shared);
        request = ++m_shared->requested;
    }
    m_shared->Wake();
    return request;
}

void CMixerWorker::WaitFor(std::uint64_t request) const
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->changed.wait(lock, [&] { return m_shared->done >= request; });
}

void CMixerWorker::Run(const std::shared_ptr<Shared> &shared)
{
    Shared &s = *shared;
    std::unique_lock lock(s.mutex);

    // A call to the mixer, made without the lock, and marked as under way for the farewell.
    const auto outside = [&s, &lock](const auto &call) {
        s.callSince = Clock::now();
        lock.unlock();
        call();
        lock.lock();
        s.callSince.reset();
    };

    const auto notify = [&s](const std::vector<std::uint32_t> &controlIds) {
        for (std::uint32_t controlId : controlIds)
            for (const auto &subscriber : s.subscribers)
                subscriber.second(controlId);
    };
    const auto backOff = [&s] {
        s.retryDelay = std::clamp(s.retryDelay * 2, kFirstRetry, kLongestRetry);
        s.retryAt = Clock::now() + s.retryDelay;
    };
    const auto loseConnection = [&s, &backOff] {
        s.device.reset();
        s.lost = true;
        if (Clock::now() - s.openedAt < kSteadyConnection) {
            backOff();
        } else {
            s.retryDelay = std::chrono::milliseconds(0);
            s.retryAt = Clock::now();
        }
    };

    for (;;) {
        const std::uint64_t serving = s.requested;
        if (s.device)
            s.retryNow = false;

        // The first opening, and the next after a lost connection when it is due.
        const bool reopenDue = s.lost && (s.retryNow || Clock::now() >= s.retryAt);
        if (!s.device && !s.stop && (!s.record.answered || reopenDue)) {
            s.retryNow = false;
            Opening opened;
            outside([&] { opened = Open(s.layer); });
            const Record before = s.record;
            if (s.lost && !opened.device) {
                backOff();
            } else {
                s.lost = false;
                s.openedAt = Clock::now();
                s.device = std::move(opened.device);
                s.lineId = opened.lineId;
                Record &r = s.record;
                r.lineFound = opened.lineFound;
                r.available = opened.available;
                r.controlId = opened.control.controlId;
                r.minimum = opened.control.minimum;
                r.maximum = opened.control.maximum;
                r.steps = opened.control.steps;
                r.channels = opened.channels;
                if (!s.pendingSet)
                    r.value = opened.value;
                // A player that starts before its sound server (at login) looks for it again as for a lost one.
                if (!s.device && opened.mixerRefused) {
                    s.lost = true;
                    backOff();
                }
            }
            s.record.answered = true;
            // Reopened: what the mixer holds now, if it differs from what was known. Opened for the first time:
            // only those who did not wait for it can have subscribed, and they learn of it now, and that it
            // has answered at all (a mixer without a volume control).
            const bool news = !before.answered || (s.record.value != before.value && !s.pendingSet);
            if (s.record.available && news)
                notify({s.record.controlId});
            if (!before.answered)
                notify({kAnsweredNotice});
            s.changed.notify_all();
        }

        if (s.device && s.pendingSwitch) {
            const bool on = *s.pendingSwitch;
            s.pendingSwitch.reset();
            if (s.record.lineFound) {
                outside([&] { SwitchDeviceLine(*s.device, s.lineId, on); });
            }
        }
        if (s.device && s.pendingSet) {
            const std::uint32_t value = *s.pendingSet;
            s.pendingSet.reset();
            const Record r = s.record;
            std::vector<std::uint32_t> values;
            // Every channel gets the same value, which levels a balance set elsewhere.
            if (r.available && r.channels >= 1 && MakeDetails(static_cast<std::size_t>(r.channels), value, values)) {
                int err = 0;
                outside([&] {
                    err = s.device->SetControlDetails(r.controlId, static_cast<std::uint32_t>(r.channels), 0, values);
                });
                if (err < 0 && !IsRequestError(err)) {
                    if (!s.pendingSet)
                        s.pendingSet = value; // written again once the mixer is open again
                    loseConnection();
                    continue;
                }
            }
        }
        if (s.pendingRead) {
            s.pendingRead = false;
            if (s.device && s.record.available) {
                const Record r = s.record;
                std::uint32_t value = kInvalidValue;
                outside([&] { value = ReadFirstChannel(*s.device, r.controlId, r.channels); });
                if (!s.pendingSet)
                    s.record.value = value;
            }
        }
        if (!s.device && s.lost && !s.stop && (s.retryNow || Clock::now() >= s.retryAt))
            continue;

        s.done = serving;
        s.changed.notify_all();
        // What came in during this round (the farewell itself, while a mixer call was under way) is served in
        // the next one before the worker ends, so the last instance's wait for it ends too.
        if (s.requested != serving)
            continue;
        if (s.stop)
            break;

        // Idle until a request, a notice of the mixer, or the next reopening.
        std::vector<pollfd> descriptors{pollfd{s.wakeFd, POLLIN, 0}};
        if (s.device) {
            const std::vector<pollfd> mixer = s.device->PollDescriptors();
            descriptors.insert(descriptors.end(), mixer.begin(), mixer.end());
        }
        int timeout = -1;
        if (!s.device && s.lost) {
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(s.retryAt - Clock::now());
            timeout = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, kLongestRetry.count()));
        }
        lock.unlock();
        const int ready = poll(descriptors.data(), descriptors.size(), timeout);
        std::uint64_t drained = 0;
        while (read(s.wakeFd, &drained, sizeof drained) > 0) {
        }
        lock.lock();
        const bool noticed = ready > 0 && std::any_of(descriptors.begin() + 1, descriptors.end(),
                                                      [](const pollfd &d) { return d.revents != 0; });
        if (!noticed || !s.device)
            continue;

        std::vector<std::uint32_t> changedIds;
        int handled = 0;
        outside([&] { handled = s.device->HandleEvents([&changedIds](std::uint32_t id) { changedIds.push_back(id); }); });
        if (handled < 0) {
            // The mixer can no longer report: its server went away. A descriptor left like that stays ready.
            loseConnection();
            continue;
        }
        const Record r = s.record;
        if (r.available && std::find(changedIds.begin(), changedIds.end(), r.controlId) != changedIds.end()) {
            std::uint32_t value = kInvalidValue;
            outside([&] { value = ReadFirstChannel(*s.device, r.controlId, r.channels); });
            // A volume set meanwhile stands until it is written; its own notice follows.
            if (!s.pendingSet)
                s.record.value = value;
        }
        notify(changedIds);
    }
    outside([&] { s.device.reset(); });
}
