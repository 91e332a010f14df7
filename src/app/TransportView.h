#pragma once
// What the transport rules ask of the window that shows them: the title, the
// time readout, the list, the mode images, the add-files dialog and the
// desktop's notices. CPlayerDlg implements it; tests record the calls.

#include "app/PlayerNotices.h"

#include <string>

class ITransportView
{
  public:
    enum class EMode { RepeatOne, RepeatAll, Shuffle };

    virtual void ShowTitle(const std::string &text) = 0;
    // A failure the user must see: shown in the title for a few seconds, then
    // the title goes back to what it was unless another came meanwhile.
    virtual void ShowFailure(const std::string &text) = 0;
    // The elapsed text on the time readout; empty clears it to 00:00.
    virtual void ShowElapsed(const std::string &text) = 0;
    virtual void ShowPosition(double positionMs) = 0;
    // The time readout's range becomes 0 to lengthSeconds, its value 0.
    virtual void PrepareTimeReadout(float lengthSeconds) = 0;
    virtual void AllowSeekDrag(bool allowed) = 0;
    virtual void StartPositionTimer() = 0;
    virtual void StopPositionTimer() = 0;
    virtual void RedrawList() = 0;
    // A mode change was refused: its image's latch goes back to the mode.
    virtual void ModeRefused(EMode mode) = 0;
    // The Add File dialog; true when files were added.
    virtual bool AddFiles() = 0;
    // True once the player is ending (a modal dialog may return into it).
    virtual bool Ending() const = 0;
    virtual void Notify(IPlayerNotices::EChange change) = 0;

  protected:
    ~ITransportView() = default;
};
