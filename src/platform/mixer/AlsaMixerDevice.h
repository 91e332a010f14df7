#pragma once

#include "platform/mixer/MixerDevice.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One ALSA control interface seen through the simple mixer, shaped as a mixer with one line.
//
// The speakers line is the simple element "Master", or "PCM" where there is no "Master" with a playback volume.
// Its channels are the element's playback channels. Its controls, in order:
//   kVolumeControlId: the playback volume. Its range is the element's raw range (0..65536 on a sound server),
//     shifted up to start at 0 only where it reaches below zero; steps is max - min. Reads give each channel,
//     a write sets each channel given.
//   kMuteControlId: the playback switch, uniform; 1 = muted (switch off).
//   kFirstListControlId + i: the mixer's i-th enumerated playback element, a single-select list control of
//     one flag per item. A write selects, per channel, the first item whose flag is set; a channel with no
//     flag set keeps its item, since such an element always has one selected.
// A control whose element is not active carries kMixerControlDisabled.
//
// Change notices come from the element callbacks while HandleEvents runs: a control is reported when its
// value (or the element's activity) differs from what was last seen.
class CAlsaMixerDevice final : public CMixerDevice
{
  public:
    static constexpr std::uint32_t kSpeakersLineId = 0;
    static constexpr std::uint32_t kVolumeControlId = 1;
    static constexpr std::uint32_t kMuteControlId = 2;
    static constexpr std::uint32_t kFirstListControlId = 3;

    struct MixerCloser {
        void operator()(snd_mixer_t *mixer) const { snd_mixer_close(mixer); }
    };
    using MixerPtr = std::unique_ptr<snd_mixer_t, MixerCloser>;

    // Opens the simple mixer on a control interface ("default", "hw:0", ...).
    static int Open(const std::string &ctlName, std::unique_ptr<CMixerDevice> &device);

    // Takes a mixer with the simple element class registered and loaded.
    explicit CAlsaMixerDevice(MixerPtr mixer);
    ~CAlsaMixerDevice() override;
    CAlsaMixerDevice(const CAlsaMixerDevice &) = delete;
    CAlsaMixerDevice &operator=(const CAlsaMixerDevice &) = delete;

    int GetSpeakersLine(MixerLineInfo &line) override;
    int GetLine(std::uint32_t lineId, MixerLineInfo &line) override;
    int GetLineControl(std::uint32_t lineId, std::uint32_t type, MixerControlInfo &control) override;
    int GetLineControls(std::uint32_t lineId, std::vector<MixerControlInfo> &controls) override;
    int GetControlDetails(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                          std::span<std::uint32_t> values) override;
    int SetControlDetails(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                          std::span<const std::uint32_t> values) override;
    std::vector<pollfd> PollDescriptors() override;
    int HandleEvents(const std::function<void(std::uint32_t controlId)> &changed) override;

  private:
    struct LineState {
        std::vector<long> volumes;
        std::vector<int> switches;
        bool active = false;
    };

    void FindElements();
    std::vector<MixerControlInfo> Controls() const;
    LineState ReadLineState() const;
    // Raw volumes as unsigned values: as they stand, unless the raw range reaches below zero.
    std::uint32_t ToValue(long raw) const
    {
        return static_cast<std::uint32_t>(std::clamp(raw, m_volumeMin, m_volumeMax) - m_volumeOffset);
    }
    long ToRaw(std::uint32_t value) const { return m_volumeOffset + static_cast<long>(value); }
    bool InRange(std::uint32_t value) const { return value >= ToValue(m_volumeMin) && value <= ToValue(m_volumeMax); }
    snd_mixer_elem_t *ListElement(std::uint32_t controlId) const;
    static int EnumChannels(snd_mixer_elem_t *elem);

    static int OnElementEvent(snd_mixer_elem_t *elem, unsigned int mask);
    void ElementChanged(snd_mixer_elem_t *elem, unsigned int mask);
    void AddPending(std::uint32_t controlId);

    MixerPtr m_mixer;
    snd_mixer_elem_t *m_line = nullptr; // null when there is none, or it went away
    std::vector<snd_mixer_selem_channel_id_t> m_channels;
    bool m_hasVolume = false;
    bool m_hasSwitch = false;
    long m_volumeMin = 0;
    long m_volumeMax = 0;
    long m_volumeOffset = 0;
    std::vector<snd_mixer_elem_t *> m_lists; // an entry is null once its element went away
    LineState m_seen;
    std::vector<std::uint32_t> m_pending;
};
