/*
 * Wraps ALSA's control calls for a single element: it copies the id, matches event ids against it,
 * and describes, reads and writes the element. Read and Write go through Describe first, whose
 * cached answer gives the number of values and the type that picks the accessor. A caller that
 * learns of a changed description must call Forget, or the old count and range stay in use.
 */
#include "platform/mixer/AlsaControlElement.h"

#include <cerrno>
#include <cstring>

CAlsaControlElement::CAlsaControlElement(snd_ctl_t *ctl, const snd_ctl_elem_list_t *list, unsigned int index)
    : m_ctl(ctl)
{
    snd_ctl_elem_id_t *id = nullptr;
    // Without an id the object still exists but is inert: Matches returns false, and Describe,
    // Read and Write return -ENOMEM.
    if (snd_ctl_elem_id_malloc(&id) < 0)
        return;
    m_id.reset(id);
    snd_ctl_elem_list_get_id(list, index, id);
    m_name = snd_ctl_elem_id_get_name(id);
    m_index = snd_ctl_elem_id_get_index(id);
}

bool CAlsaControlElement::Matches(const snd_ctl_elem_id_t *id) const
{
    if (!m_id)
        return false;
    const unsigned int numid = snd_ctl_elem_id_get_numid(id);
    const unsigned int ownNumid = snd_ctl_elem_id_get_numid(m_id.get());
    // Zero means that no number was assigned. When both sides have one, it decides alone, even if
    // the names are equal.
    if (numid != 0 && ownNumid != 0)
        return numid == ownNumid;
    return snd_ctl_elem_id_get_interface(id) == snd_ctl_elem_id_get_interface(m_id.get()) &&
           snd_ctl_elem_id_get_index(id) == m_index && std::strcmp(snd_ctl_elem_id_get_name(id), m_name.c_str()) == 0;
}

int CAlsaControlElement::Describe(const Description *&description)
{
    // Cleared first, so that a caller holds null rather than an old pointer after an error.
    description = nullptr;
    if (!m_id)
        return -ENOMEM;
    if (!m_described) {
        snd_ctl_elem_info_t *info = nullptr;
        snd_ctl_elem_info_alloca(&info);
        snd_ctl_elem_info_set_id(info, m_id.get());
        if (int err = snd_ctl_elem_info(m_ctl, info); err < 0)
            return err;
        // Starts from the defaults, so a range or item count from an earlier description cannot
        // linger when the type has changed. A boolean ends up with the range 0 to 1.
        Description fresh;
        fresh.type = snd_ctl_elem_info_get_type(info);
        fresh.count = snd_ctl_elem_info_get_count(info);
        fresh.inactive = snd_ctl_elem_info_is_inactive(info) != 0;
        if (fresh.type == SND_CTL_ELEM_TYPE_INTEGER) {
            fresh.minimum = snd_ctl_elem_info_get_min(info);
            fresh.maximum = snd_ctl_elem_info_get_max(info);
        } else if (fresh.type == SND_CTL_ELEM_TYPE_BOOLEAN) {
            fresh.maximum = 1;
        } else if (fresh.type == SND_CTL_ELEM_TYPE_ENUMERATED) {
            fresh.items = snd_ctl_elem_info_get_items(info);
        }
        m_description = fresh;
        m_described = true;
    }
    // Points into this object: a new description after Forget() overwrites what the caller sees
    // through it.
    description = &m_description;
    return 0;
}

int CAlsaControlElement::Read(std::vector<long> &values)
{
    const Description *description = nullptr;
    if (int err = Describe(description); err < 0)
        return err;
    snd_ctl_elem_value_t *value = nullptr;
    snd_ctl_elem_value_alloca(&value);
    snd_ctl_elem_value_set_id(value, m_id.get());
    if (int err = snd_ctl_elem_read(m_ctl, value); err < 0)
        return err;
    values.resize(description->count);
    for (unsigned int i = 0; i < description->count; ++i) {
        switch (description->type) {
        case SND_CTL_ELEM_TYPE_BOOLEAN:
            values[i] = snd_ctl_elem_value_get_boolean(value, i);
            break;
        case SND_CTL_ELEM_TYPE_INTEGER:
            values[i] = snd_ctl_elem_value_get_integer(value, i);
            break;
        case SND_CTL_ELEM_TYPE_ENUMERATED:
            values[i] = snd_ctl_elem_value_get_enumerated(value, i);
            break;
        default:
            // Other types, such as byte arrays, are refused. values has been resized by then, so
            // its contents mean nothing after an error.
            return -EINVAL;
        }
    }
    return 0;
}

int CAlsaControlElement::Write(std::span<const long> values)
{
    const Description *description = nullptr;
    if (int err = Describe(description); err < 0)
        return err;
    // The loop below indexes values up to the element's count, so a shorter span would be read
    // past its end.
    if (values.size() != description->count)
        return -EINVAL;
    snd_ctl_elem_value_t *value = nullptr;
    snd_ctl_elem_value_alloca(&value);
    snd_ctl_elem_value_set_id(value, m_id.get());
    for (unsigned int i = 0; i < description->count; ++i) {
        switch (description->type) {
        case SND_CTL_ELEM_TYPE_BOOLEAN:
            snd_ctl_elem_value_set_boolean(value, i, values[i]);
            break;
        case SND_CTL_ELEM_TYPE_INTEGER:
            snd_ctl_elem_value_set_integer(value, i, values[i]);
            break;
        case SND_CTL_ELEM_TYPE_ENUMERATED:
            snd_ctl_elem_value_set_enumerated(value, i, static_cast<unsigned int>(values[i]));
            break;
        default:
            return -EINVAL;
        }
    }
    const int err = snd_ctl_elem_write(m_ctl, value);
    // ALSA may return a positive number for a write that changed something; that is success too
    // and becomes 0.
    return err < 0 ? err : 0;
}
