#pragma once

#include "platform/mixer/MixerLayer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

// The one thread that talks to a mixer layer: it opens the mixer of the default output, finds the volume control
// of its speakers line, writes and reads it, watches the mixer's change notices and opens the mixer again when
// the connection is lost (a sound server that ended or restarted). Every instance of CMasterVolume on one layer
// shares it (For), so the mixer stays open while any of them lives.
//
// Callers never talk to the mixer themselves. What they read is the worker's record of the control (State); a
// volume they set goes into the record at once and to the mixer as soon as the worker gets to it, and of sets
// that pile up meanwhile only the latest is written. Whether a caller waits for its request to be carried out
// depends on the layer: where calls may stall (CallsMayStall, a sound server that stopped answering), nobody
// waits, except for a bounded wait for the first opening; where they cannot (a layer in memory), every request
// is waited for, so the caller sees the mixer as it would by calling it itself.
//
// Reopening: when the mixer can no longer report changes, or a write fails as a lost connection would, the
// worker closes the mixer and opens it again at once, then after 0.25 s, 0.5 s, ... up to every 5 s, and at
// once again whenever a volume is set meanwhile; the latest volume set is written once it is open. A mixer
// that did not open at the first try (a sound server that was not up yet) is looked for in the same way.
//
// Thread: the public calls from any thread. Notices go to the subscribers on the worker's thread; they must
// only hand them on (post them), and must not call back into the worker.
class CMixerWorker
{
  public:
    static constexpr std::uint32_t kInvalidValue = 0xFFFFFFFF;

    // How long a new instance waits for the first opening where the layer may stall. A normal opening takes a
    // few milliseconds (a few hundred on a busy machine); past this the instance starts out unavailable, and
    // the subscribers get a notice of the volume control once the opening has found it.
    static constexpr std::chrono::milliseconds kFirstAnswerWait{500};
    // The last instance's end waits for the worker to finish (to write the latest volume), unless a mixer call
    // has been under way this long: the worker is then left to end on its own when the mixer answers.
    static constexpr std::chrono::milliseconds kFarewellWait{200};
    // The notice every subscriber gets when the first opening has ended, whatever it found; no control has
    // this id.
    static constexpr std::uint32_t kAnsweredNotice = kInvalidValue;

    struct Record {
        bool answered = false; // the first opening has ended, well or not
        bool lineFound = false;
        bool available = false; // the volume control was found and is not disabled
        std::uint32_t controlId = 0;
        std::int32_t channels = 0;
        std::uint32_t minimum = kInvalidValue;
        std::uint32_t maximum = kInvalidValue;
        std::uint32_t steps = 0;
        std::uint32_t value = kInvalidValue; // the first channel; the latest set when one is pending
    };
    using Notice = std::function<void(std::uint32_t controlId)>;

    // The worker of this layer, started if there is none. The layer must outlive every worker call in progress.
    static std::shared_ptr<CMixerWorker> For(CMixerLayer &layer);

    explicit CMixerWorker(CMixerLayer &layer);
    // Stops the worker after it has written a pending volume; see kFarewellWait. Where the layer cannot stall,
    // waits for it to end.
    ~CMixerWorker();
    CMixerWorker(const CMixerWorker &) = delete;
    CMixerWorker &operator=(const CMixerWorker &) = delete;

    // True when callers wait for every request (the layer cannot stall).
    bool Waits() const;
    Record State() const;
    // Waits for the first opening to end: without a bound where the layer cannot stall, else kFirstAnswerWait.
    void WaitForAnswer() const;
    // The first channel's value: read afresh where callers wait, else the record's.
    std::uint32_t ReadVolume();
    // Records value and has the worker write it to every channel. The caller checks the range.
    void SetVolume(std::uint32_t value);
    // Mutes or unmutes the line and deselects or selects every item of its list controls.
    void SwitchLine(bool on);
    // Waits until every request made so far has been carried out (or found nothing to act on), up to bound.
    bool Settle(std::chrono::milliseconds bound) const;

    // Change notices of the mixer, by control id, after the record is up to date; and kAnsweredNotice once,
    // when the first opening has ended.
    int Subscribe(Notice notice);
    void Unsubscribe(int id);

  private:
    struct Shared;
    static void Run(const std::shared_ptr<Shared> &shared);
    std::uint64_t Request(const std::function<void(Shared &)> &change);
    void WaitFor(std::uint64_t request) const;

    std::shared_ptr<Shared> m_shared; // the thread holds it too, and may outlive this object
    CMixerLayer *m_layer;
    std::thread m_thread;
};
