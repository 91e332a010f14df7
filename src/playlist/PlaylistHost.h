#pragma once
// What the playlist window needs of the player window: the few members and
// the one operation it touches. The player window implements this and hands
// itself to the playlist window it makes, which never needs the player
// window's own header.

#include "platform/media/ReplayGain.h"

#include <string>

class IPlaylistHost
{
  public:
    // The player's flag that says its playlist window is shown (0 or 1).
    virtual void SetPlaylistShown(int shown) = 0;
    // The path the player plays next (its current path).
    virtual void SetCurrentPath(const std::string &path) = 0;
    // Selects the current entry, reads its path and plays it; may open the
    // Add File dialog when the list is empty.
    virtual void PlayCurrent() = 0;
    // Shows the playlist button released, as after a click that hides the list.
    virtual void ReleasePlaylistButton() = 0;
    // Gapless track changes, a setting the playlist window's menu turns on and off.
    virtual bool Gapless() const { return false; }
    virtual void SetGapless(bool on) { (void)on; }
    // A key the playlist window's controls left (Qt key and modifiers): the
    // player runs its operation when it is one of the player's keys, and
    // answers whether it was.
    virtual bool PlayerKey(int key, int modifiers, bool autoRepeat)
    {
        (void)key, (void)modifiers, (void)autoRepeat;
        return false;
    }
    // ReplayGain and its pre-amplification, a setting the same menu chooses.
    virtual SReplayGainSetting ReplayGain() const { return {}; }
    virtual void SetReplayGain(const SReplayGainSetting &setting) { (void)setting; }

  protected:
    ~IPlaylistHost() = default;
};
