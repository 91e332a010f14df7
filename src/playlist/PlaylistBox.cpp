/*
 * Draws the playlist and turns mouse and keyboard input into changes of selection and current
 * entry. Both live in the model, which reports changes to OnPlaylistChanged, and that asks for the
 * repaint. The box itself keeps the anchor of range selections, the playing mark with its path,
 * and the prefix being typed. The scroll bar's value is the index of the top entry, and rows and
 * pixels are converted through it and MeasureItem. Titles and lengths come in later from the
 * descriptions object, with a placeholder shown until then.
 */
#include "playlist/PlaylistBox.h"

#include "playlist/EntryDescriptions.h"
#include "playlist/JumpFilter.h"
#include "playlist/PlaylistModel.h"
#include "playlist/PlaylistSort.h"
#include "widgets/DisplayText.h"

#include <QApplication>
#include <QDateTime>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace
{

// The part of an entry's text that can show in width pixels: every character
// that draws is at least a pixel wide, so twice as many characters as pixels
// (and a few more) always cover the width. A line of megabytes would otherwise
// go through the text layout whole on every paint.
QString VisibleText(std::string_view bytes, int width)
{
    // A width of 100 pixels gives 208 characters and 832 bytes; a width of zero or less still
    // leaves 8 characters.
    const size_t maxChars = static_cast<size_t>(std::max(width, 0)) * 2 + 8;
    const size_t maxBytes = maxChars * 4; // a UTF-8 character has at most 4 bytes
    if (bytes.size() <= maxBytes)
        return DisplayText(bytes);
    // bytes is longer than maxBytes here, so bytes[cut] exists. A UTF-8 sequence has at most three
    // continuation bytes, so the lower limit matters only for data that is not UTF-8.
    size_t cut = maxBytes;
    // Never cut inside a UTF-8 sequence, which would make it read as Windows-1252.
    while (cut > maxBytes - 4 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
        --cut;
    // ASCII text cut to maxBytes still holds four times the characters wanted, hence the second
    // cut.
    return DisplayText(bytes.substr(0, cut)).left(static_cast<qsizetype>(maxChars));
}

void DrawFocusRect(QPainter &painter, const QRect &rect, const QColor &color)
{
    painter.save();
    QPen pen(color, 1, Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A one pixel outline reaches one pixel beyond the given width and height, so both are reduced
    // to keep it inside the entry.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

// Showing titles: the text keeps off the entry's left edge, the length off its right.
constexpr int kTitleIndent = 3;
constexpr int kLengthMargin = 4;
constexpr int kLengthGap = 12;
// Lines that come in within this time are shown with one repaint.
constexpr int kRepaintDelayMs = 30;

} // namespace

CPlaylistBox::CPlaylistBox(CPlaylistModel &model, QWidget *parent) : QAbstractScrollArea(parent), m_model(model)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    // The bar counts entries, not pixels, so one step is one entry.
    verticalScrollBar()->setSingleStep(1);
    // The model calls this box from here on. It has to outlive the box, as the destructor uses it
    // to stop those calls.
    m_model.AddObserver(this);
    m_anchor = m_model.GetCurrent();
    UpdateScrollRange();
}

CPlaylistBox::~CPlaylistBox()
{
    m_model.RemoveObserver(this);
}

// action says what to draw and state how the entry stands, both as bit masks. A negative index
// stands for the empty list, where only a focus rectangle can be drawn. An unselected entry drawn
// with kDrawEntire alone gets no background here, so the caller must have filled it already.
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

    // Selection wins over grey: a selected entry that could not be played keeps the highlighted
    // text colour.
    QColor text = pal.color(QPalette::Text);
    if (selected)
        text = pal.color(QPalette::HighlightedText);
    else if ((state & kDisabled) || m_model.EntryProblem(m_model.GetEntryView(index)) != nullptr)
        text = pal.color(QPalette::Disabled, QPalette::Text); // greyed: it could not be played
    painter.save();
    painter.setPen(text);
    painter.setBackgroundMode(Qt::TransparentMode);
    const bool playing = index == m_playing;
    // Bold is set before the metrics are taken, so that the length's width and the elision are
    // measured in the font that draws them.
    if (playing) {
        QFont bold = painter.font();
        bold.setBold(true);
        painter.setFont(bold);
    }
    const QString mark = playing ? QString::fromUtf8(kPlayingMark) : QString();
    const QFontMetrics metrics = painter.fontMetrics();
    // The text's rectangle is measured to the text first, so centring it in
    // there puts the line's top 2 pixels below the entry's top.
    const int lineTop = rect.top() + kTextDrop;
    const int lineHeight = metrics.height();
    const int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip;
    if (!m_showTitles) {
        // One line from the entry's left edge, not clipped at the entry's
        // right edge: only the list's own edge cuts it.
        const QRect textRect(rect.left(), lineTop, rect.width(), lineHeight);
        const int room = viewport()->width() - textRect.left();
        painter.drawText(textRect, flags | Qt::AlignLeft, mark + VisibleText(m_model.GetEntryView(index), room));
        painter.restore();
        return;
    }
    const QString length = LengthText(index);
    const int lengthWidth = length.isEmpty() ? 0 : metrics.horizontalAdvance(length);
    // In an entry 200 pixels wide, right is 199 - 4 = 195, and a length 30 wide covers 166 to 195.
    // The text starts at 3 and gets 196 - 3 - 42 = 151 pixels, ending at 153, which leaves the 12
    // of kLengthGap free.
    const int right = rect.right() - kLengthMargin;
    if (!length.isEmpty())
        painter.drawText(QRect(right - lengthWidth + 1, lineTop, lengthWidth, lineHeight), flags | Qt::AlignRight,
                         length);
    const int left = rect.left() + kTitleIndent;
    const int room = right + 1 - left - (length.isEmpty() ? 0 : lengthWidth + kLengthGap);
    // room can fall below zero in a narrow list and then counts as 0. The mark is elided together
    // with the text, so it takes its width from the title.
    const QString line = metrics.elidedText(mark + EntryText(index), Qt::ElideRight, std::max(room, 0));
    painter.drawText(QRect(left, lineTop, std::max(room, 0), lineHeight), flags | Qt::AlignLeft, line);
    painter.restore();
}

// descriptions may be null; titles are then placeholders without lengths. The object set earlier
// must still exist at this call, as it is disconnected here.
void CPlaylistBox::SetDescriptions(CEntryDescriptions *descriptions)
{
    if (m_descriptions)
        disconnect(m_descriptions, nullptr, this, nullptr);
    m_descriptions = descriptions;
    if (m_descriptions) {
        // Lines that come in one after another are shown together.
        connect(m_descriptions, &CEntryDescriptions::Described, this, [this] {
            // The first line to come in starts the timer and later ones do nothing until it fires,
            // so a hundred lines within 30 ms cost one repaint. The timer is tied to this box and
            // does not fire once it is gone.
            if (m_repaintQueued || !m_showTitles)
                return;
            m_repaintQueued = true;
            QTimer::singleShot(kRepaintDelayMs, this, [this] {
                m_repaintQueued = false;
                viewport()->update();
            });
        });
    }
    QueueDescriptions(-1, -1);
    viewport()->update();
}

void CPlaylistBox::SetShowTitles(bool on)
{
    if (m_showTitles == on)
        return;
    m_showTitles = on;
    // This asks for the whole list when titles go on. When they go off it returns at once and
    // withdraws nothing asked for before.
    QueueDescriptions(-1, -1);
    viewport()->update();
}

// The text without the playing mark. FindByPrefix searches it when titles show, so typing finds
// what a row can show at that moment, placeholders included.
QString CPlaylistBox::EntryText(int index) const
{
    const std::string_view path = m_model.GetEntryView(index);
    if (!m_showTitles)
        return VisibleText(path, viewport()->width());
    if (m_descriptions)
        if (const std::optional<SEntryLine> line = m_descriptions->Find(path))
            return VisibleText(line->text, viewport()->width());
    return VisibleText(CEntryDescriptions::Placeholder(path), viewport()->width());
}

// Empty when paths are shown or the entry is not described yet; DrawItem then leaves the whole
// width to the text.
QString CPlaylistBox::LengthText(int index) const
{
    if (!m_showTitles || !m_descriptions)
        return {};
    const std::optional<SEntryLine> line = m_descriptions->Find(m_model.GetEntryView(index));
    return line ? QString::fromStdString(CEntryDescriptions::LengthText(line->lengthMs)) : QString();
}

// Asks for the rows first to last, both included, which must already be in the model: 3 to 5
// becomes subspan(3, 3). A negative first stands for the whole list, asked for afresh.
void CPlaylistBox::QueueDescriptions(int first, int last)
{
    if (!m_descriptions || !m_showTitles)
        return;
    const std::span<const std::string_view> entries = m_model.GetEntries();
    if (first < 0) {
        m_descriptions->Forget();
        m_descriptions->WantAll(entries);
        return;
    }
    m_descriptions->WantAll(entries.subspan(first, last - first + 1));
}

// The path is copied along with the index so that FollowPlaying can recognise the entry when row
// numbers change. An index outside the list clears both.
void CPlaylistBox::SetPlaying(int index)
{
    if (index < 0 || index >= m_model.GetCount()) {
        m_playing = -1;
        m_playingPath.clear();
    } else {
        m_playing = index;
        m_playingPath = m_model.GetEntryView(index);
    }
    viewport()->update();
}

// The mark stays on its entry as rows come and go; a removed entry loses it,
// unless its path comes back at once (Move Up and Move Down take an entry
// out and put it back), and a rebuilt list finds the path nearest its place.
void CPlaylistBox::FollowPlaying(const PlaylistChange &change)
{
    if (m_playingPath.empty())
        return;
    const int count = m_model.GetCount();
    auto holds = [&](int row) { return row >= 0 && row < count && m_model.GetEntryView(row) == m_playingPath; };
    switch (change.kind) {
    case PlaylistChange::Kind::Inserted:
        // With the mark at 5, inserting rows 2 to 4 moves it to 5 + 3 = 8. A lost mark is looked
        // for among the new rows only.
        if (m_playing >= change.first)
            m_playing += change.last - change.first + 1;
        else if (m_playing < 0)
            for (int row = change.first; row <= change.last && m_playing < 0; ++row)
                if (holds(row))
                    m_playing = row;
        break;
    case PlaylistChange::Kind::Removed:
        // With the mark at 5, removing rows 1 to 2 moves it to 3. When its own row goes, only the
        // index is dropped; the path stays so that an insertion can bring the mark back.
        if (m_playing > change.last)
            m_playing -= change.last - change.first + 1;
        else if (m_playing >= change.first)
            m_playing = -1;
        break;
    case PlaylistChange::Kind::Reset:
        // A marked row that still holds the path keeps the mark, even if the same path is
        // elsewhere in the list too.
        if (!holds(m_playing)) {
            const int from = std::max(m_playing, 0);
            m_playing = -1;
            for (int step = 0; step < count && m_playing < 0; ++step) {
                if (holds(from + step))
                    m_playing = from + step;
                else if (holds(from - step))
                    m_playing = from - step;
            }
        }
        break;
    case PlaylistChange::Kind::Selection:
        break;
    }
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
    const int height = MeasureItem();
    // Only rows touching the exposed area are drawn. With rows 16 pixels high and entry 10 on top,
    // pixels 20 to 50 give entries 10 + 1 to 10 + 3. MeasureItem must not give 0, as it is a
    // divisor here.
    const int first = std::max(TopIndex() + event->rect().top() / height, 0);
    const int last = std::min(TopIndex() + event->rect().bottom() / height, count - 1);
    const int current = m_model.GetCurrent();
    for (int i = first; i <= last; ++i) {
        int action = kDrawEntire;
        int state = (m_model.IsSelected(i) ? kSelected : 0) | disabled;
        // The current entry has its rectangle only while the list has the focus, which is why both
        // focus events repaint.
        if (focused && i == current) {
            action |= kFocusChange;
            state |= kFocused;
        }
        DrawItem(painter, i, action, state, ItemRect(i));
    }
    // The rows in sight are read before the rest of the list.
    if (m_showTitles && m_descriptions)
        m_descriptions->Want(m_model.GetEntries().subspan(first, last - first + 1));
}

// The result may lie outside the viewport: entries above the top one get a negative y. With entry
// 10 on top and rows of 16 pixels, entry 12 starts at 32.
QRect CPlaylistBox::ItemRect(int index) const
{
    const int height = MeasureItem();
    return QRect(0, (index - TopIndex()) * height, viewport()->width(), height);
}

// The inverse of ItemRect, with -1 for points beside the rows or in the blank space under the last
// entry.
int CPlaylistBox::IndexAt(const QPoint &point) const
{
    if (point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width())
        return -1;
    const int index = TopIndex() + point.y() / MeasureItem();
    return index < m_model.GetCount() ? index : -1;
}

int CPlaylistBox::TopIndex() const
{
    return verticalScrollBar()->value();
}

// Only rows that fit whole count: 100 pixels at 16 each give 6, so EnsureVisible also scrolls when
// an entry is half in sight. At least 1 is returned, however low the viewport.
int CPlaylistBox::VisibleRows() const
{
    return std::max(viewport()->height() / MeasureItem(), 1);
}

void CPlaylistBox::EnsureVisible(int index)
{
    if (index < 0)
        return;
    QScrollBar *bar = verticalScrollBar();
    // Scrolls no further than needed. With 6 visible rows, going down to entry 20 puts 15 on top,
    // which makes 20 the last whole row.
    if (index < bar->value())
        bar->setValue(index);
    else if (index >= bar->value() + VisibleRows())
        bar->setValue(index - VisibleRows() + 1);
}

void CPlaylistBox::UpdateScrollRange()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(VisibleRows());
    // 30 entries and 6 visible rows give the range 0 to 24, so the last entry stops at the bottom.
    // A list that fits gets 0 to 0. The bar pulls its own value into the new range.
    bar->setRange(0, std::max(m_model.GetCount() - VisibleRows(), 0));
}

void CPlaylistBox::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
}

// dy is in entries because the bar counts them. Scrolling three entries down arrives as -3 and, at
// 16 pixels each, shifts the picture up by 48; paintEvent then fills the strip uncovered.
void CPlaylistBox::scrollContentsBy(int, int dy)
{
    // Whole entries scroll; moving the pixels already there is the cheap part.
    viewport()->scroll(0, dy * MeasureItem());
}

void CPlaylistBox::OnPlaylistChanged(const PlaylistChange &change)
{
    // Comes first because the row rectangles used below depend on the scroll position.
    if (change.kind != PlaylistChange::Kind::Selection)
        UpdateScrollRange();
    FollowPlaying(change);
    if (change.kind == PlaylistChange::Kind::Reset)
        QueueDescriptions(-1, -1);
    else if (change.kind == PlaylistChange::Kind::Inserted)
        QueueDescriptions(change.first, change.last);
    // Old row numbers mean nothing after a reset, and a removal can leave the anchor past the end;
    // the current entry takes over then.
    if (change.kind == PlaylistChange::Kind::Reset || m_anchor >= m_model.GetCount() || m_anchor < 0)
        m_anchor = m_model.GetCurrent();
    // A selection change that names its rows repaints just those, trimmed to what is in view. With
    // a negative first the whole viewport is repainted.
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
    // A click in the blank space takes the focus but leaves the selection alone.
    if (index < 0)
        return;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods & Qt::ShiftModifier) {
        // The anchor is left in place, so that the next Shift click measures its range from the
        // same entry.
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
    // A pointer above or below the list counts as being on the nearest edge, and each such move
    // scrolls by one entry. At the very top this asks for entry -1, which EnsureVisible ignores.
    const int y = std::clamp(at.y(), 0, viewport()->height() - 1);
    if (at.y() != y)
        EnsureVisible(TopIndex() + (at.y() < 0 ? -1 : VisibleRows()));
    // x is given as 0 so that the drag goes on when the pointer leaves sideways. A result of -1
    // then means the space under the last entry, which counts as that entry.
    int index = IndexAt(QPoint(0, y));
    if (index < 0)
        index = m_model.GetCount() - 1;
    // Moves within one entry end here; otherwise each would redo the selection.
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

// target may lie outside the list, as when Up is pressed on the first entry or nothing is current,
// and is clamped. Shift keeps the anchor for the next range, while a plain move sets it anew.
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
    // One row less than the view, so that one entry stays in sight: 6 visible rows move by 5. A
    // single visible row gives 0, hence the max with 1 below.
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
            // Space alone selects the current entry, and with Ctrl it flips it, which goes with
            // the Ctrl moves that leave the selection alone.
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
        // A key not used for the search goes to the base class, and the return skips accept() so
        // that its decision stands.
        if (!TypeToSelect(event)) {
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
        break;
    }
    event->accept();
}

// Returns true when the key was taken as part of a prefix, even if no entry matched; the selection
// then stays as it was.
bool CPlaylistBox::TypeToSelect(QKeyEvent *event)
{
    const QString text = event->text();
    // Shift and the keypad still type characters and are let through. Other modifiers, blanks and
    // the J key are turned down, even in the middle of a prefix.
    if ((event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) != Qt::NoModifier || text.size() != 1 ||
        !text.front().isPrint() || text.front().isSpace() || event->key() == Qt::Key_J || m_model.GetCount() == 0)
        return false;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const bool goesOn = !m_typed.isEmpty() && now - m_typedAtMs < QApplication::keyboardInputInterval();
    m_typedAtMs = now;
    // A new prefix looks past the current entry; a longer one from it, so "ab" stays on "Abba".
    m_typed = goesOn ? m_typed + text : text;
    const int current = std::max(m_model.GetCurrent(), 0);
    int found = FindByPrefix(m_typed, goesOn ? current : current + 1);
    // Reached only when nothing starts with the doubled letter itself, so "aa" still finds
    // "Aaron". m_typed goes back to one letter, which makes a third press a doubled letter again.
    if (found < 0 && goesOn && m_typed.size() == 2 && m_typed[0] == m_typed[1]) {
        // The same letter again steps to the next entry with it.
        m_typed = text;
        found = FindByPrefix(m_typed, current + 1);
    }
    if (found >= 0) {
        m_model.SelectRange(found, found, true);
        m_model.SetSelected(found, true);
        m_anchor = found;
        EnsureVisible(found);
    }
    return true;
}

int CPlaylistBox::FindByPrefix(const QString &prefix, int start) const
{
    const int count = m_model.GetCount();
    if (count == 0)
        return -1;
    // Both sides are folded, so case and accents do not matter. Just the start of each text is
    // folded, 8 characters more than the prefix, since accents that are characters of their own
    // vanish in folding.
    const std::string folded = CJumpFilter::Fold(prefix.toStdString());
    for (int step = 0; step < count; ++step) {
        // Wraps round the end, so each entry is tried once: with 5 entries and start 5, row 0
        // comes first. The second remainder keeps the index from being negative.
        const int index = ((start + step) % count + count) % count;
        // Paths all start alike: then their file names count.
        const QString text = m_showTitles ? EntryText(index) : DisplayText(FileNameOf(m_model.GetEntryView(index)));
        if (CJumpFilter::Fold(text.left(static_cast<int>(prefix.size()) + 8).toStdString()).starts_with(folded))
            return index;
    }
    return -1;
}

void CPlaylistBox::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

// A new font may change the entries' height.
void CPlaylistBox::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        UpdateScrollRange();
        viewport()->update();
    }
}

void CPlaylistBox::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// The tip gives the path even when the list shows titles, and adds a second line when the model
// knows of a problem.
QString CPlaylistBox::TooltipText(int index) const
{
    // A path of megabytes would not show whole anyway.
    constexpr int kTooltipWidth = 4096;
    const std::string_view path = m_model.GetEntryView(index);
    QString text = VisibleText(path, kTooltipWidth);
    if (const std::string *problem = m_model.EntryProblem(path))
        text += QStringLiteral("\n") + QObject::tr("Not played: %1").arg(QString::fromStdString(*problem));
    return text;
}

bool CPlaylistBox::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const int index = IndexAt(help->pos());
        if (index < 0) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // Given the row's rectangle, the tip goes away once the pointer leaves that row.
            QToolTip::showText(help->globalPos(), TooltipText(index), viewport(), ItemRect(index));
        }
        return true;
    }
    // The other events must reach the base class, which passes the viewport's paint, mouse and
    // resize events to the handlers above.
    return QAbstractScrollArea::viewportEvent(event);
}
