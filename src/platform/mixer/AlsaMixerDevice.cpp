#include "platform/mixer/AlsaMixerDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

namespace
{

// Element names that carry the output's master volume, in order of preference.
constexpr const char *kLineElementNames[] = {"Master", "PCM"};

snd_mixer_elem_t *FindSimpleElement(snd_mixer_t *mixer, const char *name)
{
    snd_mixer_selem_id_t *id = nullptr;
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_name(id, name);
    snd_mixer_selem_id_set_index(id, 0);
    return snd_mixer_find_selem(mixer, id);
}

bool AllEqual(std::span<const std::uint32_t> values)
{
    return std::adjacent_find(values.begin(), values.end(), std::not_equal_to<>()) == values.end();
}

} // namespace

int CAlsaMixerDevice::Open(const std::string &ctlName, std::unique_ptr<CMixerDevice> &device)
{
    device.reset();
    snd_mixer_t *raw = nullptr;
    int err = snd_mixer_open(&raw, 0);
    if (err < 0)
        return err;
    MixerPtr mixer(raw);
    if ((err = snd_mixer_attach(raw, ctlName.c_str())) < 0 ||
        (err = snd_mixer_selem_register(raw, nullptr, nullptr)) < 0 || (err = snd_mixer_load(raw)) < 0)
        return err;
    device = std::make_unique<CAlsaMixerDevice>(std::move(mixer));
    return 0;
}

CAlsaMixerDevice::CAlsaMixerDevice(MixerPtr mixer) : m_mixer(std::move(mixer))
{
    FindElements();
}

CAlsaMixerDevice::~CAlsaMixerDevice()
{
    // Closing the mixer removes its elements, which would call back into a half-destroyed object.
    if (m_line)
        snd_mixer_elem_set_callback(m_line, nullptr);
    for (snd_mixer_elem_t *elem : m_lists)
        if (elem)
            snd_mixer_elem_set_callback(elem, nullptr);
    m_mixer.reset();
}

void CAlsaMixerDevice::FindElements()
{
    snd_mixer_t *mixer = m_mixer.get();
    for (const char *name : kLineElementNames) {
        snd_mixer_elem_t *elem = FindSimpleElement(mixer, name);
        if (elem && snd_mixer_selem_has_playback_volume(elem)) {
            m_line = elem;
            break;
        }
    }
    // Without a volume anywhere, a switch alone still makes the line (it can be muted, not set).
    for (const char *name : kLineElementNames) {
        if (m_line)
            break;
        snd_mixer_elem_t *elem = FindSimpleElement(mixer, name);
        if (elem && snd_mixer_selem_has_playback_switch(elem))
            m_line = elem;
    }

    if (m_line) {
        for (int ch = 0; ch <= SND_MIXER_SCHN_LAST; ++ch) {
            const auto channel = static_cast<snd_mixer_selem_channel_id_t>(ch);
            if (snd_mixer_selem_has_playback_channel(m_line, channel))
                m_channels.push_back(channel);
        }
        if (m_channels.empty())
            m_channels.push_back(SND_MIXER_SCHN_MONO);
        m_hasSwitch = snd_mixer_selem_has_playback_switch(m_line);
        long minimum = 0;
        long maximum = 0;
        if (snd_mixer_selem_has_playback_volume(m_line) &&
            snd_mixer_selem_get_playback_volume_range(m_line, &minimum, &maximum) == 0 && minimum <= maximum) {
            const long offset = std::min(minimum, 0L);
            // The top value must stay below 0xFFFFFFFF, which callers take as "no value".
            if (static_cast<unsigned long>(maximum - offset) < std::numeric_limits<std::uint32_t>::max()) {
                m_hasVolume = true;
                m_volumeMin = minimum;
                m_volumeMax = maximum;
                m_volumeOffset = offset;
            }
        }
        snd_mixer_elem_set_callback_private(m_line, this);
        snd_mixer_elem_set_callback(m_line, &CAlsaMixerDevice::OnElementEvent);
        m_seen = ReadLineState();
    }

    for (snd_mixer_elem_t *elem = snd_mixer_first_elem(mixer); elem; elem = snd_mixer_elem_next(elem)) {
        if (elem == m_line || !snd_mixer_selem_is_enumerated(elem) || !snd_mixer_selem_is_enum_playback(elem) ||
            snd_mixer_selem_get_enum_items(elem) <= 0)
            continue;
        snd_mixer_elem_set_callback_private(elem, this);
        snd_mixer_elem_set_callback(elem, &CAlsaMixerDevice::OnElementEvent);
        m_lists.push_back(elem);
    }
}

CAlsaMixerDevice::LineState CAlsaMixerDevice::ReadLineState() const
{
    LineState state;
    if (!m_line)
        return state;
    state.active = snd_mixer_selem_is_active(m_line) != 0;
    for (snd_mixer_selem_channel_id_t channel : m_channels) {
        long value = 0;
        int on = 0;
        if (m_hasVolume && snd_mixer_selem_get_playback_volume(m_line, channel, &value) == 0)
            state.volumes.push_back(value);
        if (m_hasSwitch && snd_mixer_selem_get_playback_switch(m_line, channel, &on) == 0)
            state.switches.push_back(on);
    }
    return state;
}

std::vector<MixerControlInfo> CAlsaMixerDevice::Controls() const
{
    std::vector<MixerControlInfo> controls;
    if (!m_line)
        return controls;
    const std::uint32_t disabled = snd_mixer_selem_is_active(m_line) ? 0 : kMixerControlDisabled;
    if (m_hasVolume) {
        MixerControlInfo volume;
        volume.controlId = kVolumeControlId;
        volume.type = kMixerControlVolume;
        volume.flags = disabled;
        volume.minimum = ToValue(m_volumeMin);
        volume.maximum = ToValue(m_volumeMax);
        volume.steps = static_cast<std::uint32_t>(m_volumeMax - m_volumeMin);
        controls.push_back(volume);
    }
    if (m_hasSwitch) {
        MixerControlInfo mute;
        mute.controlId = kMuteControlId;
        mute.type = kMixerControlMute;
        mute.flags = kMixerControlUniform | disabled;
        mute.maximum = 1;
        mute.steps = 1;
        controls.push_back(mute);
    }
    for (std::size_t i = 0; i < m_lists.size(); ++i) {
        snd_mixer_elem_t *elem = m_lists[i];
        if (!elem)
            continue;
        MixerControlInfo list;
        list.controlId = kFirstListControlId + static_cast<std::uint32_t>(i);
        list.type = kMixerControlSingleSelect;
        list.flags = kMixerControlUniform | kMixerControlMultiple |
                     (snd_mixer_selem_is_active(elem) ? 0 : kMixerControlDisabled);
        list.items = static_cast<std::uint32_t>(snd_mixer_selem_get_enum_items(elem));
        list.maximum = 1;
        list.steps = 1;
        controls.push_back(list);
    }
    return controls;
}

int CAlsaMixerDevice::GetSpeakersLine(MixerLineInfo &line)
{
    return GetLine(kSpeakersLineId, line);
}

int CAlsaMixerDevice::GetLine(std::uint32_t lineId, MixerLineInfo &line)
{
    if (lineId != kSpeakersLineId || !m_line)
        return -ENOENT;
    line.lineId = kSpeakersLineId;
    line.channels = static_cast<std::uint32_t>(m_channels.size());
    line.controls = static_cast<std::uint32_t>(Controls().size());
    return 0;
}

int CAlsaMixerDevice::GetLineControl(std::uint32_t lineId, std::uint32_t type, MixerControlInfo &control)
{
    std::vector<MixerControlInfo> controls;
    if (int err = GetLineControls(lineId, controls); err < 0)
        return err;
    for (const MixerControlInfo &candidate : controls) {
        if (candidate.type == type) {
            control = candidate;
            return 0;
        }
    }
    return -ENOENT;
}

int CAlsaMixerDevice::GetLineControls(std::uint32_t lineId, std::vector<MixerControlInfo> &controls)
{
    if (lineId != kSpeakersLineId || !m_line)
        return -ENOENT;
    controls = Controls();
    return 0;
}

snd_mixer_elem_t *CAlsaMixerDevice::ListElement(std::uint32_t controlId) const
{
    if (controlId < kFirstListControlId || controlId - kFirstListControlId >= m_lists.size())
        return nullptr;
    return m_lists[controlId - kFirstListControlId];
}

int CAlsaMixerDevice::EnumChannels(snd_mixer_elem_t *elem)
{
    int channels = 0;
    unsigned int item = 0;
    while (channels <= SND_MIXER_SCHN_LAST &&
           snd_mixer_selem_get_enum_item(elem, static_cast<snd_mixer_selem_channel_id_t>(channels), &item) == 0)
        ++channels;
    return channels;
}

int CAlsaMixerDevice::GetControlDetails(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                                        std::span<std::uint32_t> values)
{
    if (channels == 0 || values.size() != std::size_t{channels} * std::max<std::uint32_t>(items, 1))
        return -EINVAL;

    if (controlId == kVolumeControlId || controlId == kMuteControlId) {
        const bool volume = controlId == kVolumeControlId;
        if (!m_line || !(volume ? m_hasVolume : m_hasSwitch))
            return -ENOENT;
        if (items != 0 || channels > m_channels.size())
            return -EINVAL;
        for (std::uint32_t c = 0; c < channels; ++c) {
            if (volume) {
                long raw = 0;
                if (int err = snd_mixer_selem_get_playback_volume(m_line, m_channels[c], &raw); err < 0)
                    return err;
                values[c] = ToValue(raw);
            } else {
                int on = 0;
                if (int err = snd_mixer_selem_get_playback_switch(m_line, m_channels[c], &on); err < 0)
                    return err;
                values[c] = on ? 0 : 1;
            }
        }
        return 0;
    }

    snd_mixer_elem_t *elem = ListElement(controlId);
    if (!elem)
        return -ENOENT;
    if (items != static_cast<std::uint32_t>(snd_mixer_selem_get_enum_items(elem)) ||
        channels > static_cast<std::uint32_t>(EnumChannels(elem)))
        return -EINVAL;
    for (std::uint32_t c = 0; c < channels; ++c) {
        unsigned int selected = 0;
        if (int err = snd_mixer_selem_get_enum_item(elem, static_cast<snd_mixer_selem_channel_id_t>(c), &selected);
            err < 0)
            return err;
        for (std::uint32_t i = 0; i < items; ++i)
            values[c * items + i] = i == selected ? 1 : 0;
    }
    return 0;
}

int CAlsaMixerDevice::SetControlDetails(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                                        std::span<const std::uint32_t> values)
{
    if (channels == 0 || values.size() != std::size_t{channels} * std::max<std::uint32_t>(items, 1))
        return -EINVAL;

    if (controlId == kVolumeControlId) {
        if (!m_line || !m_hasVolume)
            return -ENOENT;
        if (items != 0 || channels > m_channels.size())
            return -EINVAL;
        if (std::any_of(values.begin(), values.end(), [this](std::uint32_t v) { return !InRange(v); }))
            return -EINVAL;
        // One write where the channels agree, so the sound server sees one change rather than several.
        if (channels == 1 || (channels == m_channels.size() && AllEqual(values)))
            return snd_mixer_selem_set_playback_volume_all(m_line, ToRaw(values[0]));
        for (std::uint32_t c = 0; c < channels; ++c)
            if (int err = snd_mixer_selem_set_playback_volume(m_line, m_channels[c], ToRaw(values[c])); err < 0)
                return err;
        return 0;
    }

    if (controlId == kMuteControlId) {
        if (!m_line || !m_hasSwitch)
            return -ENOENT;
        if (items != 0 || channels > m_channels.size())
            return -EINVAL;
        if (channels == 1 || (channels == m_channels.size() && AllEqual(values)))
            return snd_mixer_selem_set_playback_switch_all(m_line, values[0] ? 0 : 1);
        for (std::uint32_t c = 0; c < channels; ++c)
            if (int err = snd_mixer_selem_set_playback_switch(m_line, m_channels[c], values[c] ? 0 : 1); err < 0)
                return err;
        return 0;
    }

    snd_mixer_elem_t *elem = ListElement(controlId);
    if (!elem)
        return -ENOENT;
    const int elemChannels = EnumChannels(elem);
    if (items != static_cast<std::uint32_t>(snd_mixer_selem_get_enum_items(elem)) ||
        channels > static_cast<std::uint32_t>(elemChannels))
        return -EINVAL;
    // One channel given stands for all of them.
    const int targets = channels == 1 ? elemChannels : static_cast<int>(channels);
    for (int target = 0; target < targets; ++target) {
        const std::uint32_t c = channels == 1 ? 0 : static_cast<std::uint32_t>(target);
        const auto first = values.begin() + c * items;
        const auto chosen = std::find_if(first, first + items, [](std::uint32_t v) { return v != 0; });
        if (chosen == first + items)
            continue;
        if (int err = snd_mixer_selem_set_enum_item(elem, static_cast<snd_mixer_selem_channel_id_t>(target),
                                                    static_cast<unsigned int>(chosen - first));
            err < 0)
            return err;
    }
    return 0;
}

std::vector<pollfd> CAlsaMixerDevice::PollDescriptors()
{
    const int count = snd_mixer_poll_descriptors_count(m_mixer.get());
    if (count <= 0)
        return {};
    std::vector<pollfd> descriptors(static_cast<std::size_t>(count));
    const int filled = snd_mixer_poll_descriptors(m_mixer.get(), descriptors.data(), static_cast<unsigned int>(count));
    if (filled <= 0)
        return {};
    descriptors.resize(static_cast<std::size_t>(filled));
    return descriptors;
}

int CAlsaMixerDevice::HandleEvents(const std::function<void(std::uint32_t controlId)> &changed)
{
    std::vector<pollfd> descriptors = PollDescriptors();
    if (descriptors.empty())
        return -ENODEV;
    if (poll(descriptors.data(), descriptors.size(), 0) < 0 && errno != EINTR)
        return -errno;
    unsigned short revents = 0;
    for (const pollfd &descriptor : descriptors)
        revents |= descriptor.revents;
    if (revents & (POLLERR | POLLHUP | POLLNVAL))
        return -EIO;
    if (revents & POLLIN) {
        if (int err = snd_mixer_handle_events(m_mixer.get()); err < 0)
            return err;
    }
    std::vector<std::uint32_t> reported;
    reported.swap(m_pending);
    for (std::uint32_t controlId : reported)
        changed(controlId);
    return static_cast<int>(reported.size());
}

int CAlsaMixerDevice::OnElementEvent(snd_mixer_elem_t *elem, unsigned int mask)
{
    if (auto *self = static_cast<CAlsaMixerDevice *>(snd_mixer_elem_get_callback_private(elem)))
        self->ElementChanged(elem, mask);
    return 0;
}

void CAlsaMixerDevice::ElementChanged(snd_mixer_elem_t *elem, unsigned int mask)
{
    if (mask == SND_CTL_EVENT_MASK_REMOVE) {
        if (elem == m_line)
            m_line = nullptr;
        std::replace(m_lists.begin(), m_lists.end(), elem, static_cast<snd_mixer_elem_t *>(nullptr));
        return;
    }
    if (!(mask & (SND_CTL_EVENT_MASK_VALUE | SND_CTL_EVENT_MASK_INFO)))
        return;
    if (elem == m_line) {
        LineState now = ReadLineState();
        if (m_hasVolume && (now.volumes != m_seen.volumes || now.active != m_seen.active))
            AddPending(kVolumeControlId);
        if (m_hasSwitch && (now.switches != m_seen.switches || now.active != m_seen.active))
            AddPending(kMuteControlId);
        m_seen = std::move(now);
        return;
    }
    const auto list = std::find(m_lists.begin(), m_lists.end(), elem);
    if (list != m_lists.end())
        AddPending(kFirstListControlId + static_cast<std::uint32_t>(list - m_lists.begin()));
}

void CAlsaMixerDevice::AddPending(std::uint32_t controlId)
{
    if (std::find(m_pending.begin(), m_pending.end(), controlId) == m_pending.end())
        m_pending.push_back(controlId);
}
