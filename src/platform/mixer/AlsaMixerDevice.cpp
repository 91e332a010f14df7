/*
 * Presents an ALSA control device as a mixer with one speakers line, made of a volume, a mute
 * switch and the enumerated playback lists. Open subscribes to events, picks the elements from the
 * device's list and takes a first reading; the get and set calls then translate between control
 * ids with unsigned values and ALSA's elements. Each line element keeps its values twice: known
 * answers reads and follows writes, while seen is what HandleEvents compares against to decide
 * whether to report a change. Changes made by others reach known through HandleEvents, so it has
 * to be called for reads to stay current.
 */
#include "platform/mixer/AlsaMixerDevice.h"

#include <cerrno>
#include <limits>
#include <string_view>
#include <utility>

namespace
{

using Description = CAlsaControlElement::Description;

// Element names that carry the output's master volume, in order of preference.
constexpr const char *kLineNames[] = {"Master", "PCM"};

// Names under which an enumerated element is a playback list to the simple mixer.
constexpr std::string_view kPlaybackSuffixes[] = {" Playback Enum", " Playback Switch", " Playback Volume",
                                                  " Playback Route"};

// The name must be longer than the suffix, so a bare " Playback Switch" with nothing before it
// does not count.
bool HasPlaybackSuffix(std::string_view name)
{
    for (std::string_view suffix : kPlaybackSuffixes)
        if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix)
            return true;
    return false;
}

bool IsMixerEntry(const snd_ctl_elem_list_t *list, unsigned int index)
{
    return snd_ctl_elem_list_get_interface(list, index) == SND_CTL_ELEM_IFACE_MIXER;
}

// Looks for the first neighbouring pair that differs, so {5, 5, 5} is equal and {5, 5, 6} is not.
// An empty or single-value span counts as equal.
bool AllEqual(std::span<const std::uint32_t> values)
{
    return std::adjacent_find(values.begin(), values.end(), std::not_equal_to<>()) == values.end();
}

// Keeps each id once, in the order of first arrival, so one call of HandleEvents reports a control
// at most once.
void AddPending(std::uint32_t controlId, std::vector<std::uint32_t> &pending)
{
    if (std::find(pending.begin(), pending.end(), controlId) == pending.end())
        pending.push_back(controlId);
}

// The element value that carries a channel; an element with fewer values than the line serves the others with
// its first, as the simple mixer does.
std::size_t Slot(std::size_t channel, std::size_t count)
{
    return channel < count ? channel : 0;
}

// Frees the space of a filled element list.
struct ListSpace {
    snd_ctl_elem_list_t *list;
    ~ListSpace() { snd_ctl_elem_list_free_space(list); }
};

} // namespace

int CAlsaMixerDevice::Open(const std::string &ctlName, std::unique_ptr<CMixerDevice> &device)
{
    device.reset();
    snd_ctl_t *raw = nullptr;
    // Non-blocking, so that taking the pending notices never waits.
    if (int err = snd_ctl_open(&raw, ctlName.c_str(), SND_CTL_NONBLOCK); err < 0)
        return err;
    // The device holds the handle before Load runs, so a failed load gives it up together with the
    // device.
    auto opened = std::make_unique<CAlsaMixerDevice>(CtlPtr(raw));
    if (int err = opened->Load(); err < 0)
        return err;
    device = std::move(opened);
    return 0;
}

CAlsaMixerDevice::CAlsaMixerDevice(CtlPtr ctl) : m_ctl(std::move(ctl)) {}

int CAlsaMixerDevice::Load()
{
    snd_ctl_t *ctl = m_ctl.get();
    // Subscribed before the volume is read, so that no change after the reading goes unnoticed.
    if (int err = snd_ctl_subscribe_events(ctl, 1); err < 0)
        return err;

    // Listing names the elements without describing them, which costs nothing even on a sound server.
    snd_ctl_elem_list_t *list = nullptr;
    snd_ctl_elem_list_alloca(&list);
    // The first call has no space for ids and only learns the count; the second, after the
    // allocation, fills them in.
    if (int err = snd_ctl_elem_list(ctl, list); err < 0)
        return err;
    if (int err = snd_ctl_elem_list_alloc_space(list, snd_ctl_elem_list_get_count(list)); err < 0)
        return err;
    {
        // The list's space is freed at the end of this block. The elements found have copied their
        // ids by then and do not need it.
        const ListSpace space{list};
        if (int err = snd_ctl_elem_list(ctl, list); err < 0)
            return err;
        // The line comes first, because FindLists leaves out the elements that the line has taken.
        FindLine(list);
        FindLists(list);
    }

    // What is pending now happened before the reading below, which covers it; a sound server's plugin in
    // particular queues a notice for every element whose state it has just learnt.
    DropPendingEvents();
    // Only one element is read here. A switch beside a volume keeps an empty known until something
    // asks for it, which saves its round trips at opening.
    LineElement *first = m_volume ? &*m_volume : m_switch ? &*m_switch : nullptr;
    if (first)
        if (int err = ReadLineElement(*first); err < 0)
            return err;
    return 0;
}

// The first mixer entry with this name and index 0 decides: if its description fails or has
// another type, the search ends without a result. With no type given, the element is returned
// undescribed.
std::optional<CAlsaControlElement> CAlsaMixerDevice::FindElement(const snd_ctl_elem_list_t *list,
                                                                 const std::string &name,
                                                                 std::optional<snd_ctl_elem_type_t> type)
{
    const unsigned int used = snd_ctl_elem_list_get_used(list);
    for (unsigned int i = 0; i < used; ++i) {
        if (!IsMixerEntry(list, i) || snd_ctl_elem_list_get_index(list, i) != 0 ||
            name != snd_ctl_elem_list_get_name(list, i))
            continue;
        CAlsaControlElement element(m_ctl.get(), list, i);
        const Description *description = nullptr;
        if (!type || (element.Describe(description) == 0 && description->type == *type && description->count > 0))
            return element;
        return std::nullopt;
    }
    return std::nullopt;
}

void CAlsaMixerDevice::FindLine(const snd_ctl_elem_list_t *list)
{
    // The playback name goes before the plain one: "Master Playback Volume" is tried first, then
    // "Master Volume".
    const auto findVolume = [this, list](const std::string &name) {
        auto volume = FindElement(list, name + " Playback Volume", SND_CTL_ELEM_TYPE_INTEGER);
        return volume ? std::move(volume) : FindElement(list, name + " Volume", SND_CTL_ELEM_TYPE_INTEGER);
    };
    // The switch beside a volume is taken by its name and described when first used.
    const auto findSwitch = [this, list](const std::string &name, std::optional<snd_ctl_elem_type_t> type) {
        auto found = FindElement(list, name + " Playback Switch", type);
        return found ? std::move(found) : FindElement(list, name + " Switch", type);
    };

    // The first name with a volume wins and brings only its own switch. Where "Master" has just a
    // switch and "PCM" has a volume, the line takes the volume and the switch of "PCM".
    for (const char *name : kLineNames) {
        if (auto volume = findVolume(name)) {
            m_volume.emplace(std::move(*volume));
            if (auto found = findSwitch(name, std::nullopt))
                m_switch.emplace(std::move(*found));
            break;
        }
    }
    // Without a volume anywhere, a switch alone still makes the line (it can be muted, not set).
    for (const char *name : kLineNames) {
        if (m_volume || m_switch)
            break;
        // Giving the type makes FindElement describe the switch, which the use of Described()
        // below depends on.
        if (auto found = findSwitch(name, SND_CTL_ELEM_TYPE_BOOLEAN))
            m_switch.emplace(std::move(*found));
    }
    if (!m_volume && !m_switch)
        return;

    // Not null here: a volume was described while its type was checked, and so was a switch that
    // stands alone.
    const Description *description = (m_volume ? m_volume : m_switch)->element.Described();
    m_channels = description->count;
    // If the range is reversed or too wide, m_hasVolume is not set here and no volume control is
    // offered, though the element still gives the channel count.
    if (m_volume && description->minimum <= description->maximum) {
        // Callers' values are unsigned, so a negative minimum becomes the offset: a range of -50
        // to 10 has offset -50 and top value 10 + 50 = 60. A range of 0 to 100 keeps offset 0.
        const long offset = std::min(description->minimum, 0L);
        // The top value must stay below 0xFFFFFFFF, which callers take as "no value".
        if (static_cast<unsigned long>(description->maximum - offset) < std::numeric_limits<std::uint32_t>::max()) {
            m_hasVolume = true;
            m_volumeMin = description->minimum;
            m_volumeMax = description->maximum;
            m_volumeOffset = offset;
        }
    }
}

void CAlsaMixerDevice::FindLists(const snd_ctl_elem_list_t *list)
{
    const unsigned int used = snd_ctl_elem_list_get_used(list);
    for (unsigned int i = 0; i < used; ++i) {
        // The name is checked before anything is described, since each description can cost a
        // round trip.
        if (!IsMixerEntry(list, i) || !HasPlaybackSuffix(snd_ctl_elem_list_get_name(list, i)))
            continue;
        CAlsaControlElement element(m_ctl.get(), list, i);
        // The line's switch may itself end in " Playback Switch"; without this test it could
        // appear a second time as a list.
        if (IsLineElement(element))
            continue;
        const Description *description = nullptr;
        if (element.Describe(description) == 0 && description->type == SND_CTL_ELEM_TYPE_ENUMERATED &&
            description->items > 0 && description->count > 0)
            m_lists.emplace_back(std::move(element));
    }
}

bool CAlsaMixerDevice::IsLineElement(const CAlsaControlElement &element) const
{
    // The interface need not be compared, as both the line and the lists are taken from mixer
    // entries only.
    const auto same = [&element](const std::optional<LineElement> &line) {
        return line && line->element.Name() == element.Name() && line->element.Index() == element.Index();
    };
    return same(m_volume) || same(m_switch);
}

void CAlsaMixerDevice::DropPendingEvents()
{
    snd_ctl_event_t *event = nullptr;
    snd_ctl_event_alloca(&event);
    // The handle is non-blocking, so an empty queue ends the loop with a negative result instead
    // of waiting.
    while (snd_ctl_read(m_ctl.get(), event) > 0) {
    }
}

bool CAlsaMixerDevice::HasMute()
{
    // A switch found beside a volume was taken by name alone, so this is where its type is first
    // checked. A failed description counts as having no mute; a successful one is cached for the
    // next call.
    const Description *description = nullptr;
    return m_switch && m_switch->element.Describe(description) == 0 && description->type == SND_CTL_ELEM_TYPE_BOOLEAN &&
           description->count > 0;
}

int CAlsaMixerDevice::ReadLineElement(LineElement &line)
{
    std::vector<long> values;
    const Description *description = nullptr;
    // Both calls come before any assignment, so an error leaves the earlier values in place. Read
    // has already taken the description, so Describe answers from the cache.
    if (int err = line.element.Read(values); err < 0)
        return err;
    if (int err = line.element.Describe(description); err < 0)
        return err;
    // From here known and seen agree; a later write changes known alone.
    line.known = values;
    line.seen = std::move(values);
    line.seenInactive = description->inactive;
    return 0;
}

int CAlsaMixerDevice::EnsureKnown(LineElement &line)
{
    // An empty known means the element has never been read; otherwise nothing is asked of the
    // device.
    return line.known.empty() ? ReadLineElement(line) : 0;
}

// Lists the volume, then the mute, then the lists that are still present. An element that cannot
// be described is left out rather than failing the call.
std::vector<MixerControlInfo> CAlsaMixerDevice::Controls(std::optional<std::uint32_t> type)
{
    std::vector<MixerControlInfo> controls;
    if (!HasLine())
        return controls;
    const auto wanted = [type](std::uint32_t candidate) { return !type || *type == candidate; };
    const auto disabled = [](const Description *description) {
        return description->inactive ? kMixerControlDisabled : 0;
    };
    const Description *description = nullptr;
    if (m_hasVolume && wanted(kMixerControlVolume) && m_volume->element.Describe(description) == 0) {
        MixerControlInfo volume;
        volume.controlId = kVolumeControlId;
        volume.type = kMixerControlVolume;
        volume.flags = disabled(description);
        volume.minimum = ToValue(m_volumeMin);
        volume.maximum = ToValue(m_volumeMax);
        // The number of steps between the ends: a range of 0 to 87 gives 87.
        volume.steps = static_cast<std::uint32_t>(m_volumeMax - m_volumeMin);
        controls.push_back(volume);
    }
    // The type is tested first, so a request for another type does not cause the switch to be
    // described.
    if (wanted(kMixerControlMute) && HasMute()) {
        // HasMute has just described the switch, so this only fetches the cached pointer.
        m_switch->element.Describe(description);
        MixerControlInfo mute;
        mute.controlId = kMuteControlId;
        mute.type = kMixerControlMute;
        mute.flags = kMixerControlUniform | disabled(description);
        mute.maximum = 1;
        mute.steps = 1;
        controls.push_back(mute);
    }
    for (std::size_t i = 0; i < m_lists.size() && wanted(kMixerControlSingleSelect); ++i) {
        if (!m_lists[i].present || m_lists[i].element.Describe(description) != 0)
            continue;
        MixerControlInfo list;
        // The id is the position in m_lists, and FindList turns it back. That is why a removed
        // list is skipped here but keeps its place: the ids after it must not shift.
        list.controlId = kFirstListControlId + static_cast<std::uint32_t>(i);
        list.type = kMixerControlSingleSelect;
        list.flags = kMixerControlUniform | kMixerControlMultiple | disabled(description);
        list.items = description->items;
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
    if (lineId != kSpeakersLineId || !HasLine())
        return -ENOENT;
    // Counted without describing the switch: it is a mute control unless a description has said otherwise.
    const Description *switchDescription = m_switch ? m_switch->element.Described() : nullptr;
    const bool mute = m_switch && (!switchDescription || HasMute());
    const auto lists = std::count_if(m_lists.begin(), m_lists.end(), [](const ListElement &l) { return l.present; });
    line.lineId = kSpeakersLineId;
    line.channels = m_channels;
    // A volume, a switch not yet described and two present lists make 1 + 1 + 2 = 4.
    line.controls = (m_hasVolume ? 1u : 0u) + (mute ? 1u : 0u) + static_cast<std::uint32_t>(lists);
    return 0;
}

int CAlsaMixerDevice::GetLineControl(std::uint32_t lineId, std::uint32_t type, MixerControlInfo &control)
{
    if (lineId != kSpeakersLineId || !HasLine())
        return -ENOENT;
    // Asking for one type avoids describing the rest. With several lists, the first one still
    // present is returned.
    const std::vector<MixerControlInfo> controls = Controls(type);
    if (controls.empty())
        return -ENOENT;
    control = controls.front();
    return 0;
}

int CAlsaMixerDevice::GetLineControls(std::uint32_t lineId, std::vector<MixerControlInfo> &controls)
{
    if (lineId != kSpeakersLineId || !HasLine())
        return -ENOENT;
    controls = Controls();
    return 0;
}

// values holds channels x items entries (x 1 for the line's own controls).
bool CAlsaMixerDevice::ValuesFit(std::uint32_t channels, std::uint32_t items, std::size_t count)
{
    // Two channels of a three-item list need exactly 6 values. Zero channels are refused, so the
    // callers can rely on values[0]. The product is taken in size_t, so that it does not wrap at
    // 32 bits where size_t is wider.
    return channels != 0 && count == std::size_t{channels} * std::max<std::uint32_t>(items, 1);
}

// The element behind the volume or mute control, for a request of that shape; null with err set otherwise.
CAlsaMixerDevice::LineElement *CAlsaMixerDevice::LineRequest(std::uint32_t controlId, std::uint32_t channels,
                                                             std::uint32_t items, int &err)
{
    const bool volume = controlId == kVolumeControlId;
    // A missing control is reported before a badly shaped request, so -EINVAL tells the caller
    // that the control exists.
    if (!HasLine() || !(volume ? m_hasVolume : HasMute())) {
        err = -ENOENT;
        return nullptr;
    }
    // The line's own controls have no items. Fewer channels than the line has are accepted, more
    // are not.
    if (items != 0 || channels > m_channels) {
        err = -EINVAL;
        return nullptr;
    }
    return volume ? &*m_volume : &*m_switch;
}

int CAlsaMixerDevice::GetControlDetails(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                                        std::span<std::uint32_t> values)
{
    if (!ValuesFit(channels, items, values.size()))
        return -EINVAL;
    if (controlId != kVolumeControlId && controlId != kMuteControlId)
        return GetListDetails(controlId, channels, items, values);

    const bool volume = controlId == kVolumeControlId;
    int refused = 0;
    LineElement *found = LineRequest(controlId, channels, items, refused);
    if (!found)
        return refused;
    LineElement &line = *found;
    if (int err = EnsureKnown(line); err < 0)
        return err;
    // Answered from known without a round trip once the element has been read. With a one-value
    // switch on a stereo line, both channels get that value.
    for (std::uint32_t c = 0; c < channels; ++c) {
        const long raw = line.known[Slot(c, line.known.size())];
        // The switch is on when sound passes, the reverse of mute: raw 1 is returned as 0 and raw
        // 0 as 1.
        values[c] = volume ? ToValue(raw) : (raw ? 0 : 1);
    }
    return 0;
}

int CAlsaMixerDevice::SetControlDetails(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                                        std::span<const std::uint32_t> values)
{
    if (!ValuesFit(channels, items, values.size()))
        return -EINVAL;
    if (controlId != kVolumeControlId && controlId != kMuteControlId)
        return SetListDetails(controlId, channels, items, values);

    const bool volume = controlId == kVolumeControlId;
    int refused = 0;
    LineElement *found = LineRequest(controlId, channels, items, refused);
    if (!found)
        return refused;
    // One value out of range refuses the whole request before anything is written.
    if (volume && std::any_of(values.begin(), values.end(), [this](std::uint32_t v) { return !InRange(v); }))
        return -EINVAL;
    // Any nonzero mute value turns the switch off, not just 1.
    const auto toRaw = [this, volume](std::uint32_t value) -> long { return volume ? ToRaw(value) : !value; };
    LineElement &line = *found;
    const Description *description = nullptr;
    if (int err = line.element.Describe(description); err < 0)
        return err;

    // One write carries every value; one channel given, or all alike, sets them all without reading first.
    std::vector<long> raw;
    // On a two-channel line {30, 30} takes this path, as does a single 30: each of the element's
    // values becomes 30.
    if (channels == 1 || (channels == m_channels && AllEqual(values))) {
        raw.assign(description->count, toRaw(values[0]));
    } else {
        if (int err = EnsureKnown(line); err < 0)
            return err;
        // Channels the caller did not give keep their values: two channels given on a six-channel
        // line leave the other four alone. The size check covers a switch with fewer values than
        // the line, where the surplus is ignored.
        raw = line.known;
        for (std::uint32_t c = 0; c < channels && c < raw.size(); ++c)
            raw[c] = toRaw(values[c]);
    }
    if (int err = line.element.Write(raw); err < 0)
        return err;
    // seen is left as it was, so when the notice caused by this write arrives, HandleEvents still
    // finds a difference and reports it.
    line.known = std::move(raw);
    return 0;
}

CAlsaMixerDevice::ListElement *CAlsaMixerDevice::FindList(std::uint32_t controlId)
{
    // The lower bound is tested first, because the unsigned subtraction would wrap for a smaller
    // id.
    if (controlId < kFirstListControlId || controlId - kFirstListControlId >= m_lists.size())
        return nullptr;
    ListElement &list = m_lists[controlId - kFirstListControlId];
    return list.present ? &list : nullptr;
}

int CAlsaMixerDevice::GetListDetails(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                                     std::span<std::uint32_t> values)
{
    ListElement *list = FindList(controlId);
    const Description *description = nullptr;
    if (!list || list->element.Describe(description) != 0)
        return -ENOENT;
    // The item count must match exactly, as it sets the row length in values; the channels may be
    // fewer.
    if (items != description->items || channels > description->count)
        return -EINVAL;
    std::vector<long> selected;
    // List selections are not cached as the line's values are, so each request reads the element.
    if (int err = list->element.Read(selected); err < 0)
        return err;
    // One row of items for each channel: with three items, selections of 2 and 0 give 0 0 1, then
    // 1 0 0.
    for (std::uint32_t c = 0; c < channels; ++c)
        for (std::uint32_t i = 0; i < items; ++i)
            values[c * items + i] = selected[c] == static_cast<long>(i) ? 1 : 0;
    return 0;
}

int CAlsaMixerDevice::SetListDetails(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                                     std::span<const std::uint32_t> values)
{
    ListElement *list = FindList(controlId);
    const Description *description = nullptr;
    if (!list || list->element.Describe(description) != 0)
        return -ENOENT;
    if (items != description->items || channels > description->count)
        return -EINVAL;
    std::vector<long> selected;
    // Read first because Write needs a value for every channel, and those without a new choice
    // must keep theirs.
    if (int err = list->element.Read(selected); err < 0)
        return err;
    // One channel given stands for all of them.
    const std::size_t targets = channels == 1 ? selected.size() : channels;
    for (std::size_t target = 0; target < targets; ++target) {
        // With two channels of three items, channel 1 starts at entry 3. A single given row is
        // used again from entry 0 for each target.
        const auto first = values.begin() + static_cast<std::ptrdiff_t>((channels == 1 ? 0 : target) * items);
        const auto chosen = std::find_if(first, first + items, [](std::uint32_t v) { return v != 0; });
        // The first nonzero entry in a row wins. A row of zeros chooses nothing and leaves that
        // channel's selection as it is.
        if (chosen != first + items)
            selected[target] = chosen - first;
    }
    return list->element.Write(selected);
}

std::vector<pollfd> CAlsaMixerDevice::PollDescriptors()
{
    const int count = snd_ctl_poll_descriptors_count(m_ctl.get());
    if (count <= 0)
        return {};
    std::vector<pollfd> descriptors(static_cast<std::size_t>(count));
    const int filled = snd_ctl_poll_descriptors(m_ctl.get(), descriptors.data(), static_cast<unsigned int>(count));
    if (filled <= 0)
        return {};
    // ALSA may fill fewer entries than it counted; the unused ones are cut off so that they are
    // not polled.
    descriptors.resize(static_cast<std::size_t>(filled));
    return descriptors;
}

int CAlsaMixerDevice::HandleEvents(const std::function<void(std::uint32_t controlId)> &changed)
{
    snd_ctl_event_t *event = nullptr;
    snd_ctl_event_alloca(&event);
    snd_ctl_elem_id_t *id = nullptr;
    snd_ctl_elem_id_alloca(&id);

    // Every pending notice first; each names an element whose value or description changed, or that went away.
    int err = 0;
    while ((err = snd_ctl_read(m_ctl.get(), event)) > 0) {
        if (snd_ctl_event_get_type(event) != SND_CTL_EVENT_ELEM)
            continue;
        const unsigned int mask = snd_ctl_event_elem_get_mask(event);
        // The remove mask has every bit set, so it must be compared as a whole: a bit test would
        // take any notice for a removal. For the same reason the INFO test in note also holds for
        // a removed element, and its description is dropped.
        const bool removed = mask == SND_CTL_EVENT_MASK_REMOVE;
        if (!removed && !(mask & (SND_CTL_EVENT_MASK_VALUE | SND_CTL_EVENT_MASK_INFO)))
            continue;
        snd_ctl_event_elem_get_id(event, id);
        const auto note = [id, mask](CAlsaControlElement &element, bool &elementChanged) {
            if (!element.Matches(id))
                return false;
            if (mask & SND_CTL_EVENT_MASK_INFO)
                element.Forget();
            elementChanged = true;
            return true;
        };
        // A notice that matches the volume or the switch goes no further; only the rest are tried
        // against the lists.
        if ((m_volume && note(m_volume->element, m_volume->changed)) ||
            (m_switch && note(m_switch->element, m_switch->changed))) {
            m_lineGone = m_lineGone || removed;
            continue;
        }
        // A removed list is marked, not erased, because control ids are positions in m_lists.
        for (ListElement &list : m_lists)
            if (note(list.element, list.changed) && removed)
                list.present = false;
    }
    // -EAGAIN is the usual end of an emptied non-blocking queue. Any other error returns before
    // the changed flags are cleared, so changes already noted wait for the next call.
    if (err < 0 && err != -EAGAIN)
        return err;

    std::vector<std::uint32_t> pending;
    // Elements are read only once the queue is empty, so ten notices for the volume cost one
    // reading and make one report at most.
    if (m_volume && m_volume->changed && HasLine() && m_hasVolume)
        ReportLineElement(*m_volume, kVolumeControlId, pending);
    if (m_switch && m_switch->changed && HasLine() && HasMute())
        ReportLineElement(*m_switch, kMuteControlId, pending);
    // Cleared even where nothing was reported, such as for a volume element without a usable
    // range.
    for (std::optional<LineElement> *line : {&m_volume, &m_switch})
        if (*line)
            (*line)->changed = false;
    for (std::size_t i = 0; i < m_lists.size(); ++i) {
        // Lists are reported on the notice alone, since no earlier selection is kept to compare
        // with.
        if (m_lists[i].changed && m_lists[i].present)
            AddPending(kFirstListControlId + static_cast<std::uint32_t>(i), pending);
        m_lists[i].changed = false;
    }
    // Called last, when known has been refreshed and the flags cleared, so a callback that asks
    // for the volume gets the new values.
    for (std::uint32_t controlId : pending)
        changed(controlId);
    return static_cast<int>(pending.size());
}

// Reads the element again and adds the control id only if the values or the inactive state differ
// from the last reading. A notice after which {40, 40} is still {40, 40} adds nothing.
int CAlsaMixerDevice::ReportLineElement(LineElement &line, std::uint32_t controlId, std::vector<std::uint32_t> &pending)
{
    // Nothing seen yet (the switch before its first use) counts as a change.
    const bool hadSeen = !line.seen.empty();
    // Copied before the call below, which overwrites seen and seenInactive with the new reading.
    const std::vector<long> seen = line.seen;
    const bool seenInactive = line.seenInactive;
    if (int err = ReadLineElement(line); err < 0)
        return err;
    if (!hadSeen || line.seen != seen || line.seenInactive != seenInactive)
        AddPending(controlId, pending);
    return 0;
}
