#pragma once
// What the playlist window needs of the player window: the few members and
// the one operation it touches. The player window implements this; the
// playlist window finds it among the top-level windows by its title, so it
// never needs the player window's own header.

#include <string>

class QWidget;

class IPlaylistHost
{
  public:
    // The title the player window is found by.
    static constexpr const char *kHostTitle = "Kestrofon";

    // The player's flag that says its playlist window is shown (0 or 1).
    virtual void SetPlaylistShown(int shown) = 0;
    // The path the player plays next (its current path).
    virtual void SetCurrentPath(const std::string &path) = 0;
    // Selects the current entry, reads its path and plays it; may open the
    // Add File dialog when the list is empty.
    virtual void PlayCurrent() = 0;
    // Shows the playlist button released, as after a click that hides the list.
    virtual void ReleasePlaylistButton() = 0;

    // The top-level window titled kHostTitle that implements this, or null.
    // from's own parent comes first, where several players share a process.
    static IPlaylistHost *Find(const QWidget *from);

  protected:
    ~IPlaylistHost() = default;
};
