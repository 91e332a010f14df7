#pragma once
// The playlist window's list: draws each entry of the playlist model itself,
// 16 pixels high, with the usual highlight and focus rectangle, the text 2
// pixels below the entry's top. Showing paths, the path runs past the entry's
// right edge (cut only by the list's own edge); showing titles, the entry's
// "Artist - Title" (its file name until the tags are read) is cut short before
// its length, which stands at the right edge. The playing entry is drawn bold
// behind a mark, whatever the selection; the tooltip is the full path.
// Selection follows the usual extended-selection rules for mouse and
// keyboard; the playlist model keeps the flags. Typing selects the next entry
// whose shown text starts with what was typed (letters typed in quick
// succession make one prefix), as lists do; J is left to open Jump to Track.
//
// GUI thread only. The model and the descriptions must outlive the list.

#include "playlist/PlaylistObserver.h"

#include <QAbstractScrollArea>

#include <algorithm>

#include <functional>
#include <string>

class CEntryDescriptions;
class CPlaylistModel;
class QPainter;

class CPlaylistBox : public QAbstractScrollArea, private IPlaylistObserver
{
    Q_OBJECT
  public:
    static constexpr int kEntryHeight = 16;
    static constexpr int kTextDrop = 2;

    // What one draw request asks for, and the entry's state.
    enum EAction { kDrawEntire = 1, kSelectChange = 2, kFocusChange = 4 };
    enum EState { kSelected = 1, kFocused = 2, kDisabled = 4 };

    CPlaylistBox(CPlaylistModel &model, QWidget *parent);
    ~CPlaylistBox() override;

    // Every entry is kEntryHeight high, or as high as a line of the font
    // below its drop where the font is taller (Noto Sans, a large desktop
    // font): a line's descenders must not run into the next entry, whose
    // highlight would cut them off.
    int MeasureItem() const { return std::max(kEntryHeight, fontMetrics().height() + kTextDrop); }
    // Paints one entry (index -1: only the focus of an empty list) into rect.
    void DrawItem(QPainter &painter, int index, int action, int state, const QRect &rect) const;

    // The entry's rectangle in the viewport, and the entry at a viewport point (-1: none).
    QRect ItemRect(int index) const;
    int IndexAt(const QPoint &point) const;
    // What the entry's tooltip says: its path, and why it was not played when
    // it could not be.
    QString TooltipText(int index) const;
    int TopIndex() const;
    void EnsureVisible(int index);
    // The first entry of a Shift selection.
    int Anchor() const { return m_anchor; }

    // Titles from these descriptions (null: paths only); the list asks them
    // for its entries as they come and as they show.
    void SetDescriptions(CEntryDescriptions *descriptions);
    void SetShowTitles(bool on);
    bool ShowsTitles() const { return m_showTitles; }
    // The text an entry shows now, as drawn (without the playing mark).
    QString EntryText(int index) const;
    QString LengthText(int index) const;
    // The next entry from start on (wrapping round) whose text starts with
    // prefix, ignoring case and accents; -1 when none does.
    int FindByPrefix(const QString &prefix, int start) const;

    // The entry that plays (-1: none). It stays marked while rows come and
    // go around it, and follows its path when the list is rebuilt.
    void SetPlaying(int index);
    int Playing() const { return m_playing; }
    static constexpr const char *kPlayingMark = "\u25B6 ";

    // A double click on an entry, or Enter.
    void SetActivateHandler(std::function<void()> handler) { m_onActivate = std::move(handler); }
    // The Delete key.
    void SetDeleteHandler(std::function<void()> handler) { m_onDelete = std::move(handler); }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool viewportEvent(QEvent *event) override;

  private:
    void OnPlaylistChanged(const PlaylistChange &change) override;
    void UpdateScrollRange();
    int VisibleRows() const;
    // Moves the current entry to target as a key does with these modifiers.
    void MoveTo(int target, Qt::KeyboardModifiers modifiers);
    // Queues the entries first..last (all of them for -1) to be described.
    void QueueDescriptions(int first, int last);
    void FollowPlaying(const PlaylistChange &change);
    // Selects by a typed letter; false for a key that types none.
    bool TypeToSelect(QKeyEvent *event);

    CPlaylistModel &m_model;
    int m_anchor = -1;
    std::function<void()> m_onActivate;
    std::function<void()> m_onDelete;
    CEntryDescriptions *m_descriptions = nullptr;
    bool m_showTitles = false;
    int m_playing = -1;
    std::string m_playingPath;
    bool m_repaintQueued = false;
    QString m_typed;        // the prefix typed so far
    qint64 m_typedAtMs = 0; // when its last letter came
};
