#include "widgets/ScrollLabel.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QTimerEvent>

#include <algorithm>
#include <cstdlib>

CScrollLabel::CScrollLabel(QWidget *parent) : CTextLabel(parent)
{
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
}

// Every timer that may still tick is cancelled with the label.
CScrollLabel::~CScrollLabel()
{
    KillTimers();
}

void CScrollLabel::PreSubclassWindow()
{
    CTextLabel::PreSubclassWindow();
    SetSpeed(0);
}

void CScrollLabel::SetSpeed(int speed)
{
    if (speed < -kMaxSpeed || speed > kMaxSpeed)
        return;
    m_parked = false;
    if (speed == 0) {
        if (m_timerId != 0)
            killTimer(m_timerId);
        std::erase(m_pendingIds, m_timerId);
        m_timerId = 0;
        return;
    }
    m_speed = speed;
    m_period = std::abs(10000 / m_speed);
    StartTimer();
}

// A precise timer of the label's own thread, used once: its tick kills it.
void CScrollLabel::StartTimer()
{
    m_timerId = startTimer(m_period, Qt::PreciseTimer);
    if (m_timerId != 0)
        m_pendingIds.push_back(m_timerId);
}

void CScrollLabel::KillTimers()
{
    for (int id : m_pendingIds)
        killTimer(id);
    m_pendingIds.clear();
    m_timerId = 0;
}

void CScrollLabel::timerEvent(QTimerEvent *event)
{
    const int id = event->timerId();
    if (std::find(m_pendingIds.begin(), m_pendingIds.end(), id) == m_pendingIds.end())
        return CTextLabel::timerEvent(event);
    if (id == m_timerId && !InSight()) {
        Park(); // a tick that was on its way when the window went out of sight
        return;
    }
    killTimer(id);
    std::erase(m_pendingIds, id);
    OnTimerTick(id);
}

bool CScrollLabel::InSight() const
{
    const QWindow *window = this->window()->windowHandle();
    return isVisible() && window && window->isExposed();
}

// The pending timer goes at once, so that a window out of sight costs no
// further wake-up; the toolkit's copy of the label is brought up to date for
// the moment the window is shown again.
void CScrollLabel::Park()
{
    if (m_timerId == 0)
        return;
    killTimer(m_timerId);
    std::erase(m_pendingIds, m_timerId);
    m_timerId = 0;
    m_parked = true;
    if (m_backingStoreBehind) {
        m_backingStoreBehind = false;
        update();
    }
}

void CScrollLabel::Unpark()
{
    if (!m_parked || !InSight())
        return;
    m_parked = false;
    StartTimer();
}

void CScrollLabel::WatchWindow()
{
    QWindow *window = this->window()->windowHandle();
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

bool CScrollLabel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Expose) {
        if (m_window->isExposed())
            Unpark();
        else
            Park();
    }
    return CTextLabel::eventFilter(watched, event);
}

// A label gets a window of its own, or another one, when it or its window is
// shown or it is moved to another parent.
bool CScrollLabel::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
        WatchWindow();
        Unpark();
        break;
    case QEvent::Hide:
        Park();
        break;
    case QEvent::ParentChange:
        WatchWindow();
        break;
    default:
        break;
    }
    return CTextLabel::event(event);
}

void CScrollLabel::OnTimerTick(int id)
{
    if (id == 0 || id != m_timerId) // 0 is no timer's id: stopped, nothing ticks
        return;
    if (GetSegmentCount() > 0) {
        const int left = m_clientRect.left();
        const int right = m_clientRect.right() + 1;
        if (m_speed > 0) {
            --m_offset;
            if (m_offset + m_textWidth < left)
                m_offset = right;
            ShowStep(-1);
        } else {
            ++m_offset;
            if (m_offset > right) {
                m_offset = left - m_textWidth;
                update();
            }
            ShowStep(1);
        }
    }
    StartTimer();
}

void CScrollLabel::ShowStep(int dx)
{
    if (DrawOnServer()) {
        m_backingStoreBehind = true;
        return;
    }
    if (m_backingStoreBehind) { // its pixels are older than the server's: no scroll of them
        m_backingStoreBehind = false;
        update();
        return;
    }
    scroll(dx, 0, m_clientRect);
}

bool CScrollLabel::DrawOnServer()
{
    if (!CServerPicture::CanDraw(this))
        return false;
    const QImage &strip = Strip();
    if (strip.isNull())
        return false;
    // The strip with a client width of background before and after it, so
    // that any offset the marquee takes is one copy from the server's picture.
    const int margin = m_clientRect.width() + 2;
    const bool stale = m_reelRevision != m_stripRevision || m_reelRatio != m_stripRatio;
    if (stale || (!m_reel.IsLoaded() && !m_reelRefused)) {
        m_reelRevision = m_stripRevision;
        m_reelRatio = m_stripRatio;
        m_reelRefused = !m_reel.Upload(this, strip, margin, CTextSegment::Unpack(m_bkColor).rgb());
    }
    if (!m_reel.IsLoaded() || !(QRegion(m_clientRect) - visibleRegion()).isEmpty())
        return false;
    return m_reel.Draw(QPoint(margin + m_clientRect.left() - m_offset, 0), m_clientRect);
}

void CScrollLabel::paintEvent(QPaintEvent *event)
{
    const QImage &strip = Strip();
    QPainter painter(this);
    const QRect area = event->rect() & m_clientRect;
    painter.fillRect(area, CTextSegment::Unpack(m_bkColor));
    if (strip.isNull())
        return;
    painter.setClipRect(area);
    painter.drawImage(QPoint(m_offset, m_clientRect.top()), strip);
}

const QImage &CScrollLabel::Strip()
{
    const qreal ratio = devicePixelRatioF();
    if (m_stripRevision == AppearanceRevision() && m_stripRatio == ratio)
        return m_strip;
    m_stripRevision = AppearanceRevision();
    m_stripRatio = ratio;
    m_textWidth = SegmentsWidth();
    m_strip = QImage();
    const QRect bounds(0, 0, m_textWidth + m_clientRect.height() / 2, m_clientRect.height());
    if (m_textWidth <= 0 || bounds.height() <= 0)
        return m_strip;
    m_strip = QImage((QSizeF(bounds.size()) * ratio).toSize(), QImage::Format_RGB32);
    m_strip.setDevicePixelRatio(ratio);
    m_strip.fill(CTextSegment::Unpack(m_bkColor));
    QPainter painter(&m_strip);
    DrawSegments(painter, 0, bounds, bounds);
    return m_strip;
}

void CScrollLabel::resizeEvent(QResizeEvent *event)
{
    CTextLabel::resizeEvent(event);
    update();
}

void CScrollLabel::HandOn(QMouseEvent *event)
{
    QWidget *parent = parentWidget();
    if (!parent)
        return;
    const QPointF local = event->position();
    const QPointF inParent = mapTo(parent, local.toPoint());
    QCoreApplication::postEvent(parent, new QMouseEvent(event->type(), inParent, event->globalPosition(),
                                                        event->button(), event->buttons(), event->modifiers()));
}

void CScrollLabel::OnPress(QMouseEvent *event)
{
    HandOn(event);
}

void CScrollLabel::mouseReleaseEvent(QMouseEvent *event)
{
    HandOn(event);
}

void CScrollLabel::mouseMoveEvent(QMouseEvent *event)
{
    m_lastMouse = event->position().toPoint();
    // A drag of the label moves its window. Sent at once, not posted: a
    // window manager's move starts from the pointer as last seen, which must
    // be this event's place for the window to keep its offset to the pointer.
    QWidget *parent = parentWidget();
    if (parent && (event->buttons() & Qt::LeftButton)) {
        QMouseEvent inParent(event->type(), mapTo(parent, event->position()), event->globalPosition(), event->button(),
                             event->buttons(), event->modifiers());
        QCoreApplication::sendEvent(parent, &inParent);
    }
}
