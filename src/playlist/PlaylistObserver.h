#pragma once

// What changed in a playlist model, as rows. Rows are indices into the list
// after the change for Inserted and Selection, before it for Removed.
struct PlaylistChange {
    enum class Kind {
        Reset,     // every entry may have changed; first and last are -1
        Inserted,  // rows first..last are new
        Removed,   // rows first..last are gone
        Selection, // selected flags or the current entry of rows first..last changed
    };
    Kind kind = Kind::Reset;
    int first = -1;
    int last = -1;
};

// Follows a CPlaylistModel. Both calls come on the thread that changes the
// model (the window thread), synchronously, from inside the changing call.
// An observer must not change the model from a notice.
class IPlaylistObserver
{
  public:
    virtual ~IPlaylistObserver() = default;

    // Before the list changes: counts and texts are still the old ones, so a
    // view can begin its update (Qt's beginInsertRows and the like). Not sent
    // for Selection changes.
    virtual void OnPlaylistChanging(const PlaylistChange &change) { (void)change; }

    // After the change: counts, texts, flags and the current entry are new.
    virtual void OnPlaylistChanged(const PlaylistChange &change) = 0;
};
