#pragma once
// What the player window tells the desktop about itself: one call for every
// change that desktop clients (media keys, sound menus, playerctl) must hear
// of. The player knows nothing of the desktop beyond this interface.
//
// Called on the GUI thread, synchronously, from inside the player's
// operations. An implementation must not call back into the player's
// operations from a notice; it reads the player's state and may defer work.

class IPlayerNotices
{
  public:
    enum class EChange {
        State,  // playing, paused or stopped
        Modes,  // repeat one, repeat list, shuffle
        Track,  // a track started: its path, information and length are new
        Seeked, // the position jumped (a seek from any source)
        Volume, // the master volume was set by the player
    };

    virtual ~IPlayerNotices() = default;
    virtual void OnPlayerChange(EChange change) = 0;
};
