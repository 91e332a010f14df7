#pragma once
// The playlist window: the playlist in a list view beside the player window.
// It finds the player window by its title, as the player's other windows do,
// and plays an entry on a double click. Holds the playlist model and its files.
// GUI thread only.

#include "playlist/PlaylistModel.h"
#include "playlist/PlaylistStore.h"

#include <QDialog>

#include <memory>
#include <string>

class QListView;
class CPlaylistListModel;
class CPlayerDlg;

class CPlaylistDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char *kCaption = "Kestrofon List";
    static constexpr const char *kInitialCaption = "Kestrofon List ";

    CPlaylistDlg(QWidget *parent, IFileDialogs &dialogs, std::string listFilePath);
    ~CPlaylistDlg() override;

    // Loads the list file; run once when the window is set up.
    void OnInitDialog();

    CPlaylistModel &Model() { return m_model; }
    CPlaylistStore &Store() { return m_store; }
    QListView *ListView() const { return m_view; }

    bool AddFiles() { return m_store.AddFiles(); }
    void RedrawList();

    // Plays the current entry in the player window, as a double click does.
    void PlayCurrentEntry();

    // The top-level window titled "Kestrofon", if it is a player: the one that
    // owns from, where it has that title, else the first found.
    static CPlayerDlg *FindPlayerWindow(const QWidget *from);

    // Close (the close box): hides the window and tells the player, whose
    // playlist button then shows it again. The list stays as it is.
    void reject() override;

private:
    void OnPressed(int row);

    CPlaylistModel m_model;
    CPlaylistStore m_store;
    std::unique_ptr<CPlaylistListModel> m_listModel;
    QListView *m_view = nullptr; // a child of this window
};
