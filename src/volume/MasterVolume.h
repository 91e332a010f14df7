#pragma once

#include "platform/mixer/MixerDevice.h"
#include "platform/mixer/MixerLayer.h"

#include <cstdint>
#include <functional>
#include <memory>

class CNoticeWatcher;

// The link to the master output volume: the volume control of the speakers line of the mixer that serves the
// default output. Values are in the control's own range [GetMinimum(), GetMaximum()], unscaled.
//
// Meant for short lives: constructing an instance opens the mixer and looks up the control, destroying it
// closes everything it opened (no descriptor, no watch stays behind). Construction never fails outright;
// on any failure the instance is just not available: the reads give kInvalidValue and writes do nothing.
// Nothing is retried and nothing is reported.
//
// Thread: every call, and the change handler, on the thread that constructed the instance (the GUI thread).
// Calls block for round trips to the sound server (a few milliseconds for construction). While the instance
// lives and that thread runs a Qt event loop, the mixer's change notices arrive as OnControlChange. The layer
// is borrowed and must outlive the instance.
class CMasterVolume
{
  public:
    static constexpr std::uint32_t kInvalidValue = 0xFFFFFFFF;
    // Called with the control's new value and the data given with it. It must not destroy the instance.
    using ChangeHandler = std::function<void(std::uint32_t newValue, std::uint32_t data)>;

    explicit CMasterVolume(CMixerLayer &layer);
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

    // A change notice from the mixer: when it is for the volume control and the value reads, the handler gets
    // it. Other controls are ignored.
    void OnControlChange(std::uint32_t controlId);

  private:
    bool OpenMixer();
    bool FindVolumeControl();
    void CloseMixer();
    void SwitchLine(bool on);
    void OnMixerNotice();

    CMixerLayer &m_layer;
    bool m_opened = false;
    bool m_lineFound = false;
    bool m_available = false;
    std::uint32_t m_mixerId = 0;
    std::unique_ptr<CMixerDevice> m_mixer;
    std::uint32_t m_lineId = 0;
    std::uint32_t m_controlId = 0;
    std::int32_t m_channels = 0;
    std::unique_ptr<CNoticeWatcher> m_noticeWatcher;
    std::uint32_t m_minimum = kInvalidValue;
    std::uint32_t m_maximum = kInvalidValue;
    std::uint32_t m_steps = 0;
    ChangeHandler m_changeHandler;
    std::uint32_t m_handlerData = 0;
};
