#pragma once

#include "platform/dialogs/FileDialogs.h"

#include <string>

class CPlaylistModel;

// The playlist's files: the list file that keeps the playlist between runs,
// the reader and writer of playlist files, and the dialogs that add files and
// load or save a playlist. The playlist window holds one and forwards its
// commands here.
//
// Window thread only. Every call may block on the file system; the dialog
// calls run a modal dialog (a nested event loop) first and change the list
// only after it has closed. Failures are silent: nothing is reported to the
// user, nothing throws; results may be ignored. Holds references to the
// model and the dialogs, which must outlive it.
class CPlaylistStore
{
  public:
    // listFilePath is where the list file lives (DefaultListFilePath() in the
    // program, a scratch path in tests).
    CPlaylistStore(CPlaylistModel &model, IFileDialogs &dialogs, std::string listFilePath);
    ~CPlaylistStore();
    CPlaylistStore(const CPlaylistStore &) = delete;
    CPlaylistStore &operator=(const CPlaylistStore &) = delete;

    const std::string &GetListFilePath() const { return m_listFilePath; }

    // Replaces the playlist by the entries of the file at path. The list is
    // emptied first, so a file that cannot be read leaves it empty; a missing
    // file is created empty. False when the file could not be read.
    bool LoadList(const std::string &path);
    // Writes the whole playlist to path, replacing it in one step. False when
    // it could not be written; the old file is then as it was.
    bool SaveList(const std::string &path);

    // The list file: read once at start-up, written after Add File and
    // Remove File. Its folder is made when missing. A list file that exists
    // and could not be read (unreadable, too large, not a file) is never
    // overwritten: the first save of the run moves it aside to
    // "MP3List.m3u.unreadable" (numbered when that exists), says so once on
    // standard error, and writes a new file with ordinary permissions.
    //
    // One player at a time keeps the list file: the first load takes a lock
    // ("MP3List.m3u.lock" beside it) that is held until the store goes. A
    // second player (one started while the first did not answer, or without
    // a session bus) still reads the list, but its saves fail without
    // touching the file, so that the last save cannot throw away the other
    // player's entries; ListFileKeptElsewhere() then tells why. Each save
    // tries for the lock again, so that once the other player has gone the
    // list file is this one's.
    //
    // The player that keeps the list file removes the temporary files that
    // saves killed half-way left beside it (see RemoveStaleTempFiles).
    bool LoadListFile();
    bool SaveListFile();
    bool ListFileKeptElsewhere() const { return m_keptElsewhere; }
    // Why the last SaveListFile failed when errno alone would mislead: its
    // folder could not be made ("the folder F could not be made: reason").
    // Empty otherwise.
    const std::string &WhyListFileNotSaved() const { return m_notSaved; }
    // For a store whose list file another player keeps: tries for the lock
    // again and, once it is free, keeps the list file from now on (says so
    // on standard error), saving the changes that were held back meanwhile.
    // Without such changes the list file stays as the other player left it.
    // True when this store keeps the list file (then or already).
    bool TakeOverListFile();

    // "Add File": the multi-select MP3 dialog; the chosen files are appended
    // in the dialog's order, duplicates kept, and the list file is rewritten.
    // False when the user cancelled (nothing is added or written then).
    bool AddFiles();
    // "Load Playlist": the open dialog, then LoadList on the chosen path.
    // The list file is not rewritten. False when cancelled.
    bool LoadPlaylist();
    // "Save PlayList": the save dialog, then SaveList on the chosen path.
    // False when cancelled.
    bool SavePlaylist();

    // What the three dialogs show.
    static FileDialogRequest AddFilesRequest();
    static FileDialogRequest LoadPlaylistRequest();
    static FileDialogRequest SavePlaylistRequest();

  private:
    CPlaylistModel &m_model;
    IFileDialogs &m_dialogs;
    std::string m_listFilePath;
    bool m_listFileUnreadable = false; // it exists and LoadListFile could not read it
    int m_lockFd = -1;                 // the list file's lock, while this store keeps it
    bool m_lockTried = false;
    bool m_keptElsewhere = false; // another store holds the lock
    bool m_heldBack = false;      // a save was refused while another store held it
    std::string m_notSaved;

    void TakeListFileLock();
    // Tries flock on the lock file: 1 taken, 0 held by another, -1 no lock to be had there.
    int TryLock();
    // Kept elsewhere: tries for the lock again. True when this store keeps the list file now.
    bool RetakeLock();
};
