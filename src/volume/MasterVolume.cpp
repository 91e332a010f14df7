#include "volume/MasterVolume.h"

#include "volume/NoticeWatcher.h"

#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace
{

// The format the default output is probed with: 22050 Hz, mono, 16-bit PCM.
constexpr WaveFormat kProbeFormat{kWaveFormatPcm, 1, 22050, 44100, 2, 16};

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

} // namespace

CMasterVolume::CMasterVolume(CMixerLayer &layer) : m_layer(layer)
{
    m_opened = OpenMixer();
    if (m_opened && !FindVolumeControl())
        CloseMixer();
}

CMasterVolume::~CMasterVolume()
{
    if (m_opened)
        CloseMixer();
}

bool CMasterVolume::OpenMixer()
{
    if (m_layer.DeviceCount() == 0)
        return false;
    // The layer opens the default output in the probe format and closes it again at once, and opens the mixer
    // that serves it; a failed probe leaves nothing open.
    if (m_layer.OpenDefaultOutputMixer(kProbeFormat, m_mixerId, m_mixer) != 0 || !m_mixer) {
        m_mixer.reset();
        return false;
    }
    m_noticeWatcher = std::make_unique<CNoticeWatcher>(m_mixer->PollDescriptors(), [this] { OnMixerNotice(); });
    return true;
}

bool CMasterVolume::FindVolumeControl()
{
    if (!m_opened)
        return false;
    MixerLineInfo line;
    if (m_mixer->GetSpeakersLine(line) != 0)
        return false;

    MixerControlInfo control;
    if (m_mixer->GetLineControl(line.lineId, kMixerControlVolume, control) == 0) {
        if (!(control.flags & kMixerControlDisabled))
            m_available = true;
    } else {
        control = MixerControlInfo{};
    }
    m_channels = static_cast<std::int32_t>(line.channels);
    m_lineId = line.lineId;
    m_controlId = control.controlId;
    m_minimum = control.minimum;
    m_maximum = control.maximum;
    m_steps = control.steps;
    m_lineFound = true;
    return true;
}

void CMasterVolume::CloseMixer()
{
    // The watch goes first: it refers to the mixer's descriptors.
    m_noticeWatcher.reset();
    m_mixer.reset();
    m_lineFound = false;
    m_available = false;
    m_opened = false;
}

bool CMasterVolume::IsAvailable()
{
    return m_available;
}

void CMasterVolume::EnableLine()
{
    SwitchLine(true);
}

void CMasterVolume::DisableLine()
{
    SwitchLine(false);
}

std::uint32_t CMasterVolume::GetSteps()
{
    return m_available ? m_steps : kInvalidValue;
}

std::uint32_t CMasterVolume::GetMinimum()
{
    return m_available ? m_minimum : kInvalidValue;
}

std::uint32_t CMasterVolume::GetMaximum()
{
    return m_available ? m_maximum : kInvalidValue;
}

std::uint32_t CMasterVolume::GetVolume()
{
    if (!m_available || m_channels < 1)
        return kInvalidValue;
    std::vector<std::uint32_t> values;
    if (!MakeDetails(static_cast<std::size_t>(m_channels), 0, values))
        return kInvalidValue;
    if (m_mixer->GetControlDetails(m_controlId, static_cast<std::uint32_t>(m_channels), 0, values) != 0)
        return kInvalidValue;
    return values[0];
}

void CMasterVolume::SetVolume(std::uint32_t value)
{
    if (!m_available || value < m_minimum || value > m_maximum || m_channels < 1)
        return;
    // Every channel gets the same value, which levels a balance set elsewhere.
    std::vector<std::uint32_t> values;
    if (!MakeDetails(static_cast<std::size_t>(m_channels), value, values))
        return;
    m_mixer->SetControlDetails(m_controlId, static_cast<std::uint32_t>(m_channels), 0, values);
}

void CMasterVolume::SetChangeHandler(ChangeHandler handler, std::uint32_t data)
{
    m_changeHandler = std::move(handler);
    m_handlerData = data;
}

void CMasterVolume::SwitchLine(bool on)
{
    if (!m_lineFound)
        return;
    MixerLineInfo line;
    if (m_mixer->GetLine(m_lineId, line) != 0)
        return;
    std::vector<MixerControlInfo> controls;
    if (m_mixer->GetLineControls(m_lineId, controls) != 0 || controls.empty())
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
        m_mixer->SetControlDetails(control.controlId, channels, items, values);
    }
}

void CMasterVolume::OnControlChange(std::uint32_t controlId)
{
    if (controlId != m_controlId)
        return;
    const std::uint32_t value = GetVolume();
    if (value != kInvalidValue && m_changeHandler)
        m_changeHandler(value, m_handlerData);
}

void CMasterVolume::OnMixerNotice()
{
    if (!m_mixer)
        return;
    // A mixer that can no longer report would keep its descriptor ready for ever.
    if (m_mixer->HandleEvents([this](std::uint32_t controlId) { OnControlChange(controlId); }) < 0)
        m_noticeWatcher->Stop();
}
