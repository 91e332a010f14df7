#pragma once
// The playlist window's list: draws each entry of the playlist model itself,
// 16 pixels high, with the usual highlight and focus rectangle, the text 2
// pixels below the entry's top and running past its right edge (cut only by
// the list's own edge). Selection follows the usual extended-selection rules
// for mouse and keyboard; the playlist model keeps the flags.
//
// GUI thread only. The model must outlive the list.

#include "playlist/PlaylistObserver.h"

#include <QAbstractScrollArea>

#include <functional>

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

    // Every entry is this high, whatever the font.
    int MeasureItem() const { return kEntryHeight; }
    // Paints one entry (index -1: only the focus of an empty list) into rect.
    void DrawItem(QPainter &painter, int index, int action, int state, const QRect &rect) const;

    // The entry's rectangle in the viewport, and the entry at a viewport point (-1: none).
    QRect ItemRect(int index) const;
    int IndexAt(const QPoint &point) const;
    int TopIndex() const;
    void EnsureVisible(int index);
    // The first entry of a Shift selection.
    int Anchor() const { return m_anchor; }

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
    void focusOutEvent(QFocusEvent *event) override;

  private:
    void OnPlaylistChanged(const PlaylistChange &change) override;
    void UpdateScrollRange();
    int VisibleRows() const;
    // Moves the current entry to target as a key does with these modifiers.
    void MoveTo(int target, Qt::KeyboardModifiers modifiers);

    CPlaylistModel &m_model;
    int m_anchor = -1;
    std::function<void()> m_onActivate;
    std::function<void()> m_onDelete;
};
