#pragma once

#include "platform/mixer/MixerDevice.h"
#include "platform/mixer/MixerLayer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class CMixerWorker;
class QObject;

// The link to the master output volume: the volume control of the speakers line of the mixer that serves the
// default output. Values are in the control's own range [GetMinimum(), GetMaximum()], unscaled.
//
// Cheap to construct and destroy: the instances on one mixer layer share one CMixerWorker, which opens the mixer
// when the first of them is made (the first waits for that, up to a bound, unless told not to), keeps it open
// while any lives, and does every mixer call on a thread of its own, so a sound server that stops answering holds
// that thread, never the caller's. Construction never fails outright; on any failure the instance is just not
// available: the reads give kInvalidValue and writes do nothing. A mixer whose connection is lost is opened again
// (see CMixerWorker).
//
// Reads give what the worker knows of the control: its value as last read, or the value last set here at once,
// even while the write still waits for the mixer. Where the layer may stall, a set is written as soon as the
// mixer answers, and of several sets in the meantime only the latest; where it cannot, every call is carried
// out before it returns.
//
// Thread: every call, and the change handler, on the thread that constructed the instance. While the instance
// lives and that thread runs a Qt event loop, the mixer's change notices arrive there as OnControlChange. The
// layer is borrowed and must outlive the instance.
class CMasterVolume
{
  public:
    static constexpr std::uint32_t kInvalidValue = 0xFFFFFFFF;
    // Called with the control's new value and the data given with it. It must not destroy the instance.
    using ChangeHandler = std::function<void(std::uint32_t newValue, std::uint32_t data)>;

    // Whether construction waits for the mixer's first opening (see CMixerWorker::kFirstAnswerWait) where the
    // layer may stall. An instance that does not wait reads as not available until the mixer has answered;
    // WhenAnswered says when that is. Where the layer cannot stall, construction always waits.
    enum class EFirstAnswer { Wait, DoNotWait };

    explicit CMasterVolume(CMixerLayer &layer, EFirstAnswer first = EFirstAnswer::Wait);
    virtual ~CMasterVolume();
    CMasterVolume(const CMasterVolume &) = delete;
    CMasterVolume &operator=(const CMasterVolume &) = delete;

    virtual bool IsAvailable();
    // Unmutes the speakers line and selects every item of its list controls.
    virtual void EnableLine();
    // Mutes the speakers line and deselects every item of its list controls.
    virtual void DisableLine();
    virtual std::uint32_t GetSteps();
    virtual std::uint32_t GetMinimum();
    virtual std::uint32_t GetMaximum();
    // The first channel's value, or kInvalidValue when not available or the read fails.
    virtual std::uint32_t GetVolume();
    // Sets every channel to value when available and GetMinimum() <= value <= GetMaximum(); else nothing.
    virtual void SetVolume(std::uint32_t value);
    virtual void SetChangeHandler(ChangeHandler handler, std::uint32_t data);

    // True once the mixer's first opening has ended, well or not: what the other calls say is then the mixer's.
    bool Answered();
    // Waits for the mixer's first answer as construction with EFirstAnswer::Wait does (at once when it has
    // answered): for a reading that must be the mixer's, asked for after construction.
    void AwaitAnswer();
    // Calls then once the mixer has answered: at once when it has, else on this thread through its event loop
    // when it does. One call waits at a time; a later one takes its place.
    void WhenAnswered(std::function<void()> then);

    // A change notice from the mixer: when it is for the volume control and the value reads, the handler gets
    // it. Other controls are ignored.
    void OnControlChange(std::uint32_t controlId);

    // Waits until every request made so far (the volumes set, the line switched) has been carried out, or kept
    // for the mixer's return where its connection is lost, up to bound; false if the mixer has not answered.
    bool Settle(std::chrono::milliseconds bound);

  private:
    void SubscribeToNotices();

    std::shared_ptr<CMixerWorker> m_worker;
    ChangeHandler m_changeHandler;
    std::function<void()> m_answered;
    std::uint32_t m_handlerData = 0;
    std::unique_ptr<QObject> m_noticeTarget; // on this thread: the worker's notices are posted to it
    int m_subscription = 0;
};
