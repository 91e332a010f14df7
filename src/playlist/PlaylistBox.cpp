#include "playlist/PlaylistBox.h"

#include "playlist/PlaylistModel.h"
#include "widgets/DisplayText.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace
{

// The part of an entry's text that can show in width pixels: every character
// that draws is at least a pixel wide, so twice as many characters as pixels
// (and a few more) always cover the width. A line of megabytes would otherwise
// go through the text layout whole on every paint.
QString VisibleText(std::string_view bytes, int width)
{
    const size_t maxChars = static_cast<size_t>(std::max(width, 0)) * 2 + 8;
    const size_t maxBytes = maxChars * 4; // a UTF-8 character has at most 4 bytes
    if (bytes.size() <= maxBytes)
        return DisplayText(bytes);
    size_t cut = maxBytes;
    // Never cut inside a UTF-8 sequence, which would make it read as Windows-1252.
    while (cut > maxBytes - 4 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
        --cut;
    return DisplayText(bytes.substr(0, cut)).left(static_cast<qsizetype>(maxChars));
}

void DrawFocusRect(QPainter &painter, const QRect &rect, const QColor &color)
{
    painter.save();
    QPen pen(color, 1, Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

} // namespace

CPlaylistBox::CPlaylistBox(CPlaylistModel &model, QWidget *parent) : QAbstractScrollArea(parent), m_model(model)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(1);
    m_model.AddObserver(this);
    m_anchor = m_model.GetCurrent();
    UpdateScrollRange();
}

CPlaylistBox::~CPlaylistBox()
{
    m_model.RemoveObserver(this);
}

void CPlaylistBox::DrawItem(QPainter &painter, int index, int action, int state, const QRect &rect) const
{
    const QPalette &pal = palette();
    if (index < 0) {
        if (action & kFocusChange)
            DrawFocusRect(painter, rect, pal.color(QPalette::Text));
        return;
    }
    const bool selected = state & kSelected;
    if (selected && (action & (kDrawEntire | kSelectChange)))
        painter.fillRect(rect, pal.color(QPalette::Highlight));
    else if (!selected && (action & kSelectChange))
        painter.fillRect(rect, pal.color(QPalette::Base));
    if (action & kFocusChange)
        DrawFocusRect(painter, rect, pal.color(selected ? QPalette::HighlightedText : QPalette::Text));

    QColor text = pal.color(QPalette::Text);
    if (selected)
        text = pal.color(QPalette::HighlightedText);
    else if (state & kDisabled)
        text = pal.color(QPalette::Disabled, QPalette::Text);
    painter.save();
    painter.setPen(text);
    painter.setBackgroundMode(Qt::TransparentMode);
    // One line from the entry's left edge, not clipped at the entry's right
    // edge: only the list's own edge cuts it. The text's rectangle is measured
    // to the text first, so centring it in there puts the line's top 2
    // pixels below the entry's top.
    const QRect textRect(rect.left(), rect.top() + kTextDrop, rect.width(), painter.fontMetrics().height());
    const int room = viewport()->width() - textRect.left();
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                     VisibleText(m_model.GetEntryView(index), room));
    painter.restore();
}

void CPlaylistBox::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    // The list erases its background in the window colour; unselected
    // entries rely on it.
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    const int count = m_model.GetCount();
    const bool focused = hasFocus();
    const int disabled = isEnabled() ? 0 : kDisabled;
    if (count == 0) {
        if (focused)
            DrawItem(painter, -1, kFocusChange, kFocused, ItemRect(0));
        return;
    }
    const int first = std::max(TopIndex() + event->rect().top() / kEntryHeight, 0);
    const int last = std::min(TopIndex() + event->rect().bottom() / kEntryHeight, count - 1);
    const int current = m_model.GetCurrent();
    for (int i = first; i <= last; ++i) {
        int action = kDrawEntire;
        int state = (m_model.IsSelected(i) ? kSelected : 0) | disabled;
        if (focused && i == current) {
            action |= kFocusChange;
            state |= kFocused;
        }
        DrawItem(painter, i, action, state, ItemRect(i));
    }
}

QRect CPlaylistBox::ItemRect(int index) const
{
    return QRect(0, (index - TopIndex()) * kEntryHeight, viewport()->width(), kEntryHeight);
}

int CPlaylistBox::IndexAt(const QPoint &point) const
{
    if (point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width())
        return -1;
    const int index = TopIndex() + point.y() / kEntryHeight;
    return index < m_model.GetCount() ? index : -1;
}

int CPlaylistBox::TopIndex() const
{
    return verticalScrollBar()->value();
}

int CPlaylistBox::VisibleRows() const
{
    return std::max(viewport()->height() / kEntryHeight, 1);
}

void CPlaylistBox::EnsureVisible(int index)
{
    if (index < 0)
        return;
    QScrollBar *bar = verticalScrollBar();
    if (index < bar->value())
        bar->setValue(index);
    else if (index >= bar->value() + VisibleRows())
        bar->setValue(index - VisibleRows() + 1);
}

void CPlaylistBox::UpdateScrollRange()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(VisibleRows());
    bar->setRange(0, std::max(m_model.GetCount() - VisibleRows(), 0));
}

void CPlaylistBox::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
}

void CPlaylistBox::scrollContentsBy(int, int dy)
{
    // Whole entries scroll; moving the pixels already there is the cheap part.
    viewport()->scroll(0, dy * kEntryHeight);
}

void CPlaylistBox::OnPlaylistChanged(const PlaylistChange &change)
{
    if (change.kind != PlaylistChange::Kind::Selection)
        UpdateScrollRange();
    if (change.kind == PlaylistChange::Kind::Reset || m_anchor >= m_model.GetCount() || m_anchor < 0)
        m_anchor = m_model.GetCurrent();
    if (change.kind == PlaylistChange::Kind::Selection && change.first >= 0) {
        const QRect first = ItemRect(change.first);
        const QRect last = ItemRect(change.last);
        viewport()->update(first.united(last).intersected(viewport()->rect()));
        return;
    }
    viewport()->update();
}

// Extended selection: a click selects only its entry and becomes the anchor;
// Ctrl flips one entry; Shift selects from the anchor to the entry clicked
// (adding to the selection with Ctrl as well).
void CPlaylistBox::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    const int index = IndexAt(event->position().toPoint());
    if (index < 0)
        return;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods & Qt::ShiftModifier) {
        m_model.SelectRange(m_anchor < 0 ? index : m_anchor, index, !(mods & Qt::ControlModifier));
        m_model.SetCurrent(index);
        return;
    }
    if (mods & Qt::ControlModifier) {
        m_model.SetSelected(index, !m_model.IsSelected(index));
        m_model.SetCurrent(index);
    } else {
        m_model.UnselectAll();
        m_model.SetSelected(index, true);
    }
    m_anchor = index;
}

// Dragging with the button down selects from the anchor to the entry under the pointer.
void CPlaylistBox::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_anchor < 0 || (event->modifiers() & Qt::ControlModifier))
        return;
    const QPoint at = event->position().toPoint();
    const int y = std::clamp(at.y(), 0, viewport()->height() - 1);
    if (at.y() != y)
        EnsureVisible(TopIndex() + (at.y() < 0 ? -1 : VisibleRows()));
    int index = IndexAt(QPoint(0, y));
    if (index < 0)
        index = m_model.GetCount() - 1;
    if (index < 0 || index == m_model.GetCurrent())
        return;
    m_model.SelectRange(m_anchor, index, true);
    m_model.SetCurrent(index);
}

void CPlaylistBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && IndexAt(event->position().toPoint()) >= 0 && m_onActivate)
        m_onActivate();
}

void CPlaylistBox::MoveTo(int target, Qt::KeyboardModifiers modifiers)
{
    const int count = m_model.GetCount();
    if (count == 0)
        return;
    target = std::clamp(target, 0, count - 1);
    if (modifiers & Qt::ShiftModifier) {
        m_model.SelectRange(m_anchor < 0 ? target : m_anchor, target, !(modifiers & Qt::ControlModifier));
        m_model.SetCurrent(target);
    } else if (modifiers & Qt::ControlModifier) {
        m_model.SetCurrent(target); // only the focus moves
    } else {
        m_model.UnselectAll();
        m_model.SetSelected(target, true);
        m_anchor = target;
    }
    EnsureVisible(target);
}

void CPlaylistBox::keyPressEvent(QKeyEvent *event)
{
    const int current = m_model.GetCurrent();
    const int page = VisibleRows() - 1;
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    switch (event->key()) {
    case Qt::Key_Up:
        MoveTo(current - 1, mods);
        break;
    case Qt::Key_Down:
        MoveTo(current + 1, mods);
        break;
    case Qt::Key_PageUp:
        MoveTo(current - std::max(page, 1), mods);
        break;
    case Qt::Key_PageDown:
        MoveTo(current + std::max(page, 1), mods);
        break;
    case Qt::Key_Home:
        MoveTo(0, mods);
        break;
    case Qt::Key_End:
        MoveTo(m_model.GetCount() - 1, mods);
        break;
    case Qt::Key_Space:
        if (current >= 0) {
            const bool on = (mods & Qt::ControlModifier) ? !m_model.IsSelected(current) : true;
            m_model.SetSelected(current, on);
            m_anchor = current;
        }
        break;
    case Qt::Key_Delete:
        if (m_onDelete)
            m_onDelete();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current >= 0 && m_onActivate)
            m_onActivate();
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void CPlaylistBox::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void CPlaylistBox::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}
