#pragma once

#include <alsa/asoundlib.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

// One element of an open ALSA control interface, such as "Master Playback Volume", as the interface's element
// list names it. On a sound server's control plugin each description and each read or write is a round trip
// (PulseAudio's plugin makes two, as it refreshes the sink and the source every time), so the description is
// taken once and kept until Forget().
//
// Borrows the control handle, which must outlive the element. Calls return 0 or a negative errno value and never
// throw. Not thread-safe.
class CAlsaControlElement
{
  public:
    struct Description {
        snd_ctl_elem_type_t type = SND_CTL_ELEM_TYPE_NONE;
        unsigned int count = 0; // values: one per channel
        long minimum = 0;       // integer elements
        long maximum = 0;
        unsigned int items = 0; // enumerated elements
        bool inactive = false;
    };

    // Copies the id of the index-th entry of a filled element list.
    CAlsaControlElement(snd_ctl_t *ctl, const snd_ctl_elem_list_t *list, unsigned int index);

    const std::string &Name() const { return m_name; }
    unsigned int Index() const { return m_index; }
    // True when an event's id names this element: by number where both have one, else by interface, name and
    // index (plugins send events by name only).
    bool Matches(const snd_ctl_elem_id_t *id) const;

    // The description, asked for on the first call after construction or Forget().
    int Describe(const Description *&description);
    void Forget() { m_described = false; }
    // The description if it has been taken, else null; asks nothing.
    const Description *Described() const { return m_described ? &m_description : nullptr; }

    // Every value of the element (Describe's count of them): integers, 0/1 for booleans, item numbers for
    // enumerated elements.
    int Read(std::vector<long> &values);
    // Writes every value; values.size() must be the element's count.
    int Write(std::span<const long> values);

  private:
    struct IdDeleter {
        void operator()(snd_ctl_elem_id_t *id) const { snd_ctl_elem_id_free(id); }
    };

    snd_ctl_t *m_ctl;
    std::unique_ptr<snd_ctl_elem_id_t, IdDeleter> m_id;
    std::string m_name;
    unsigned int m_index = 0;
    bool m_described = false;
    Description m_description;
};
