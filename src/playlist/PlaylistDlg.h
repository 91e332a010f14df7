#pragma once
// The playlist window: the playlist in its own list beside the player window,
// with buttons and a menu to add, remove, reorder, select, clear, load and
// save entries, built from dialog table 153 and menu table 154, and a View
// menu that shows the entries by their titles or their paths. The window can
// grow: the list takes the room, the buttons keep to the bottom edge. It
// reaches the player window only through IPlaylistHost, which the player
// hands it, and passes it the player's keys that its own controls leave.
// Holds the playlist model, its files and its entries' descriptions. GUI
// thread only.

#include "platform/res/ResourceIds.h"
#include "playlist/EntryDescriptions.h"
#include "playlist/PlaylistHost.h"
#include "playlist/PlaylistModel.h"
#include "playlist/PlaylistSort.h"
#include "playlist/PlaylistStore.h"

#include <QDialog>

#include <QRect>
#include <QTimer>

#include <memory>
#include <random>
#include <string>
#include <vector>

class CJumpDlg;
class CPlaylistBox;
class QMimeData;

class CPlaylistDlg : public QDialog
{
    Q_OBJECT
  public:
    // Rewrites the list file; a failure is said on standard error, which file and why.
    void SaveListFileOrSay();
    static constexpr const char *kCaption = "Kestrofon List";
    static constexpr const char *kInitialCaption = "Kestrofon List ";
    static constexpr int kResourceId = kDialogPlaylist;
    static constexpr int kMenuId = kMenuPlaylist;

    // Commands: buttons and menu items.
    static constexpr int kAddFile = kControlAddFile, kRemoveFile = kControlRemove, kMoveUp = kControlMoveUp,
                         kMoveDown = kControlMoveDown;
    static constexpr int kClear = kMenuClear, kLoadPlaylist = kMenuLoadPlaylist, kSavePlaylist = kMenuSavePlaylist,
                         kClose = kMenuClose;
    static constexpr int kSelectAll = kMenuSelectAll, kInvertSelect = kMenuInvertSelect,
                         kUnselectAll = kMenuUnselectAll, kAbout = kMenuAbout;
    static constexpr int kAddFolder = kMenuAddFolder, kRemoveUnavailable = kMenuRemoveUnavailable,
                         kRemoveDuplicates = kMenuRemoveDuplicates, kJumpToTrack = kMenuJumpToTrack;
    static constexpr int kListControl = kControlList;

    // host is the player window (null: no player, as in tools); it and
    // dialogs, the platform's file dialogs, must outlive the window. The
    // describer reads an entry's title and length (empty: from its tags).
    CPlaylistDlg(QWidget *parent, IPlaylistHost *host, IFileDialogs &dialogs, std::string listFilePath,
                 CEntryDescriptions::Describer describer = {});
    ~CPlaylistDlg() override;

    // Loads the list file; run once when the window is set up. When another
    // player keeps it, the window looks every few seconds whether that one
    // has let it go, and takes it over then (see TakeOverListFile).
    void OnInitDialog();
    // Takes the list file over from a player that has let it go (see
    // CPlaylistStore::TakeOverListFile); stops looking once it is this one's.
    bool TakeOverListFile();
    static constexpr int kListFileLookMs = 2000;
    // A command of the buttons or the menu, by id; unknown ids do nothing.
    void OnCommand(int id);

    CPlaylistModel &Model() { return m_model; }
    CPlaylistStore &Store() { return m_store; }
    CPlaylistBox *ListBox() const { return m_list; }
    CEntryDescriptions &Descriptions() { return *m_descriptions; }

    // The settings file the View choice is read from and remembered in
    // (empty: none, titles shown).
    void UseSettings(const QString &settingsPath);
    // View > Show Titles (true) or Show Paths.
    void SetShowTitles(bool on);
    bool ShowsTitles() const;

    // What the player plays: its path, marked on the current entry when that
    // holds it (a track starts on the current entry), else on the entry
    // marked already or the first that holds it. Not playing: no mark.
    void ShowPlaying(bool playing, const std::string &path);

    // "Add File": the MP3 dialog (above this window, or above the player
    // while this one is hidden); the chosen files are appended and the list
    // file rewritten. False when the user cancelled.
    bool AddFiles();
    void RemoveFile();
    void MoveUp();
    void MoveDown();
    void Clear();
    void LoadPlaylist();
    void SavePlaylist();
    void Close();
    void SelectAll();
    void InvertSelect();
    void UnselectAll();
    void About();
    void RedrawList();

    // "Add Folder": the folder dialog; the folder's files are appended as a
    // dropped folder adds them (its playable files, every subfolder, in
    // natural order) and the list file rewritten. False when the user
    // cancelled or the folder held nothing to play.
    bool AddFolder();
    // Adds the files under folder as Add Folder does.
    bool AddFolderEntries(const std::string &folder);

    // Edit > Sort: the whole list, or only the selected entries among the
    // rows they hold. Sorting by a tag waits (with a progress window that can
    // cancel it) for the tags not read yet. The playing entry keeps its mark,
    // the selection and the current entry go with their entries, and the
    // list file is rewritten. False when nothing was sorted.
    bool Sort(ESortKey key, bool selectionOnly);
    // The random numbers Randomise draws from, for tests to fix.
    std::mt19937 &Random() { return m_random; }

    // Removes the entries whose files are missing or cannot be read, and the
    // entries that name a file listed above them already (by its canonical
    // path; the playing entry is the one kept of its file). The files are
    // looked at off the window's thread while a progress window shows; each
    // rewrites the list file when it removed any. Return the number removed,
    // -1 when cancelled.
    int RemoveUnavailable();
    int RemoveDuplicates();

    // Jump to Track: opens the window (made at the first call) over the list.
    void JumpToTrack();
    CJumpDlg *JumpWindow() const { return m_jump.get(); }
    // Plays an entry as the only one selected, scrolled into view.
    void PlayEntry(int index);
    // What an entry is known by in the list besides its path, as UTF-8: its
    // "Artist - Title" (its file name until its tags are read) while titles
    // show, else nothing (the path is all it shows).
    std::string ShownText(int index) const;

    // Plays the current entry in the player window, as a double click does.
    void PlayCurrentEntry();

    // Adds what dropped paths name (see EntriesFromDroppedPaths) as Add File
    // adds its files, then rewrites the list file. False when nothing was added.
    bool AddDroppedPaths(const std::vector<std::string> &paths);
    // The local paths of a drop, as the system's bytes; empty when it holds none.
    static std::vector<std::string> DroppedPaths(const QMimeData *mime);

    // Close box and Escape: as the menu's Close.
    void reject() override;

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

  private:
    void BuildControls();
    void BuildMenu(QWidget *bar);
    void PrepareFileDialogs();
    void ShowFailure(const QString &title, const QString &what, const std::string &path, const QString &reason);
    // Places the controls for the client area's size.
    void LayOut();

    struct SPlaced {
        QWidget *m_widget;
        QRect m_rect; // as the table places it
    };

    CPlaylistModel m_model;
    std::unique_ptr<CEntryDescriptions> m_descriptions; // before the list that shows them
    IPlaylistHost *m_host;
    IFileDialogs &m_dialogs;
    CPlaylistStore m_store;
    CPlaylistBox *m_list = nullptr; // a child of this window
    QWidget *m_client = nullptr;
    QSize m_tableSize;
    std::vector<SPlaced> m_placed;
    QString m_settingsPath;
    QAction *m_showTitles = nullptr;
    QAction *m_showPaths = nullptr;
    QTimer m_listFileLook; // while another player keeps the list file
    std::unique_ptr<CJumpDlg> m_jump;
    std::mt19937 m_random{std::random_device{}()};
};
