#pragma once

#include "platform/mixer/AlsaControlElement.h"
#include "platform/mixer/MixerDevice.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One ALSA control interface, shaped as a mixer with one line the way ALSA's simple mixer groups its elements.
//
// The speakers line is "Master", or "PCM" where Master has no playback volume: the elements "<line> Playback
// Volume" (else "<line> Volume") and "<line> Playback Switch" (else "<line> Switch"), index 0. Without a volume
// anywhere, a switch alone still makes the line (it can be muted, not set). The line's channels are the volume's
// values (the switch's where there is no volume). Its controls, in order:
//   kVolumeControlId: the playback volume. Its range is the element's raw range (0..65536 on a sound server),
//     shifted up to start at 0 only where it reaches below zero; steps is max - min. Reads give each channel,
//     a write sets each channel given.
//   kMuteControlId: the playback switch, uniform; 1 = muted (switch off).
//   kFirstListControlId + i: the interface's i-th enumerated playback element ("... Playback Enum" and the
//     like), a single-select list control of one flag per item. A write selects, per channel, the first item
//     whose flag is set; a channel with no flag set keeps its item, since such an element always has one
//     selected.
// A control whose element is not active carries kMixerControlDisabled.
//
// On a sound server's plugin every description, read and write of an element costs round trips, so only these
// elements are looked at, and only when needed: opening describes and reads the volume (and describes the other
// playback elements that may be lists; a sound server has none); the switch is described and read on first use.
// Notices pending at open are dropped, as the reading covers them. Reads of the volume and mute controls give
// what was last read or written; HandleEvents brings them up to date and reports a control when its value or
// activity differs from what was last seen, or nothing was seen yet (a list control on any notice of its
// element).
class CAlsaMixerDevice final : public CMixerDevice
{
  public:
    static constexpr std::uint32_t kSpeakersLineId = 0;
    static constexpr std::uint32_t kVolumeControlId = 1;
    static constexpr std::uint32_t kMuteControlId = 2;
    static constexpr std::uint32_t kFirstListControlId = 3;

    struct CtlCloser {
        void operator()(snd_ctl_t *ctl) const { snd_ctl_close(ctl); }
    };
    using CtlPtr = std::unique_ptr<snd_ctl_t, CtlCloser>;

    // Opens a control interface ("default", "hw:0", ...), finds the line and reads its volume.
    static int Open(const std::string &ctlName, std::unique_ptr<CMixerDevice> &device);

    // Takes an open control interface; Open then loads it.
    explicit CAlsaMixerDevice(CtlPtr ctl);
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
    // An element of the line with what is known of its values.
    struct LineElement {
        explicit LineElement(CAlsaControlElement found) : element(std::move(found)) {}
        CAlsaControlElement element;
        std::vector<long> known; // what reads give: last read or written; empty until first read
        std::vector<long> seen;  // as last read from the mixer: notices report differences from it
        bool seenInactive = false;
        bool changed = false; // a notice came in
    };
    struct ListElement {
        explicit ListElement(CAlsaControlElement found) : element(std::move(found)) {}
        CAlsaControlElement element;
        bool present = true; // false once the element went away
        bool changed = false;
    };

    int Load();
    std::optional<CAlsaControlElement> FindElement(const snd_ctl_elem_list_t *list, const std::string &name,
                                                   std::optional<snd_ctl_elem_type_t> type);
    void FindLine(const snd_ctl_elem_list_t *list);
    void FindLists(const snd_ctl_elem_list_t *list);
    bool IsLineElement(const CAlsaControlElement &element) const;
    void DropPendingEvents();
    bool HasLine() const { return (m_volume || m_switch) && !m_lineGone; }
    bool HasMute();
    int ReadLineElement(LineElement &line);
    int EnsureKnown(LineElement &line);
    // The line's controls; only those of the given type when one is given, which spares describing the others.
    std::vector<MixerControlInfo> Controls(std::optional<std::uint32_t> type = std::nullopt);
    int ReportLineElement(LineElement &line, std::uint32_t controlId, std::vector<std::uint32_t> &pending);

    // Raw volumes as unsigned values: as they stand, unless the raw range reaches below zero.
    std::uint32_t ToValue(long raw) const
    {
        return static_cast<std::uint32_t>(std::clamp(raw, m_volumeMin, m_volumeMax) - m_volumeOffset);
    }
    long ToRaw(std::uint32_t value) const { return m_volumeOffset + static_cast<long>(value); }
    bool InRange(std::uint32_t value) const { return value >= ToValue(m_volumeMin) && value <= ToValue(m_volumeMax); }

    static bool ValuesFit(std::uint32_t channels, std::uint32_t items, std::size_t count);
    LineElement *LineRequest(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items, int &err);
    int GetListDetails(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                       std::span<std::uint32_t> values);
    int SetListDetails(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                       std::span<const std::uint32_t> values);
    ListElement *FindList(std::uint32_t controlId);

    CtlPtr m_ctl;
    std::optional<LineElement> m_volume;
    std::optional<LineElement> m_switch;
    bool m_lineGone = false; // an element of the line went away
    std::uint32_t m_channels = 0;
    bool m_hasVolume = false; // the volume element's range fits the control's values
    long m_volumeMin = 0;
    long m_volumeMax = 0;
    long m_volumeOffset = 0;
    std::vector<ListElement> m_lists;
};
