#pragma once
// What the panel presenter needs of the player: its flags, the number of the
// entry that plays, and the operations the panel keys run (the same ones the
// player's buttons run). The player window implements it.

class IPanelPlayer
{
  public:
    struct SFlags {
        bool m_playing = false;
        bool m_paused = false;
        bool m_repeatOne = false;
        bool m_repeatAll = false;
        bool m_shuffle = false;
    };
    enum class EKeyCommand { Play, Pause, Stop, Next, Previous, RepeatOne, RepeatAll, Shuffle };

    virtual SFlags PanelFlags() const = 0;
    // The current entry's number from 1; 0 for an empty list.
    virtual int PanelTrackNumber() const = 0;
    virtual void RunPanelCommand(EKeyCommand command) = 0;
    // The mode key flips a mode image's own latch as a press on it would.
    virtual void ToggleModeImage(EKeyCommand mode) = 0;
    // The buttons back to normal and the mode images as the modes say.
    virtual void RefreshPictures() = 0;
    // The same, painted at once (after the mode key).
    virtual void RepaintPictures() = 0;

  protected:
    ~IPanelPlayer() = default;
};
