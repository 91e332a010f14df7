#pragma once
// Jump to Track: a small window with a filter box over the whole playlist and
// the entries that match (see CJumpFilter), each as the list shows it behind
// its number. Typing filters at once; Up, Down, Page Up and Page Down move
// through the matches from the filter box; Enter or a double click plays the
// chosen match (the first one when none is chosen) and closes the window;
// Escape closes it. The window follows the list while it is open.
//
// GUI thread only. The model must outlive the window.

#include "playlist/JumpFilter.h"
#include "playlist/PlaylistObserver.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class CPlaylistModel;
class QLineEdit;
class QListView;
class CJumpRows;

class CJumpDlg : public QDialog, private IPlaylistObserver
{
    Q_OBJECT
  public:
    static constexpr const char *kCaption = "Jump to Track";

    // What an entry is matched by besides its path (UTF-8), and what its row shows.
    using MatchText = std::function<std::string(int index)>;
    using RowText = std::function<QString(int index)>;
    // Plays an entry of the list.
    using Player = std::function<void(int index)>;

    CJumpDlg(CPlaylistModel &model, MatchText matchText, RowText rowText, Player player, QWidget *parent);
    ~CJumpDlg() override;

    // Reads the list anew (the texts may have changed) and filters it by what
    // the box holds; the window calls it when it opens.
    void Rebuild();
    // Shows the window with its box ready for typing, the old text selected.
    void Open();
    // As typing text into the box does.
    void SetQuery(const QString &text);
    // The entry the chosen row stands for; -1 when there are no matches.
    int ChosenEntry() const;
    // Plays the chosen entry and closes; false when nothing matches.
    bool PlayChosen();

    QLineEdit *FilterBox() const { return m_box; }
    QListView *MatchList() const { return m_view; }
    const CJumpFilter &Filter() const { return m_filter; }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void OnPlaylistChanged(const PlaylistChange &change) override;
    void Refilter();

    CPlaylistModel &m_model;
    MatchText m_matchText;
    Player m_player;
    CJumpFilter m_filter;
    std::unique_ptr<CJumpRows> m_rows;
    QLineEdit *m_box = nullptr;
    QListView *m_view = nullptr;
};
