#include "widgets/ScrollLabel.h"

#include "platform/system/MultimediaTimer.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace
{
class CTickEvent : public QEvent
{
  public:
    explicit CTickEvent(int id) : QEvent(CScrollLabel::TickEventType()), m_id(id) {}
    int m_id;
};
} // namespace

QEvent::Type CScrollLabel::TickEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

CScrollLabel::CScrollLabel(QWidget *parent) : CTextLabel(parent)
{
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
}

// Every timer that may still tick is cancelled before the label goes away:
// a callback never posts to a label that is gone.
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
    if (speed == 0) {
        MultimediaTimer::KillEvent(m_timerId);
        std::erase(m_pendingIds, m_timerId);
        m_timerId = 0;
        return;
    }
    m_speed = speed;
    m_period = std::abs(10000 / m_speed);
    StartTimer();
}

void CScrollLabel::StartTimer()
{
    // The label is a QObject: posting to it is safe from any thread while it
    // lives, and it kills its timers before it dies.
    CScrollLabel *label = this;
    m_timerId = MultimediaTimer::SetEvent(m_period,
                                          [label](int id) { QCoreApplication::postEvent(label, new CTickEvent(id)); });
    if (m_timerId != 0)
        m_pendingIds.push_back(m_timerId);
}

void CScrollLabel::KillTimers()
{
    for (int id : m_pendingIds)
        MultimediaTimer::KillEvent(id);
    m_pendingIds.clear();
    m_timerId = 0;
}

bool CScrollLabel::event(QEvent *event)
{
    if (event->type() == TickEventType()) {
        const int id = static_cast<CTickEvent *>(event)->m_id;
        std::erase(m_pendingIds, id);
        OnTimerTick(id);
        return true;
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
            scroll(-1, 0, m_clientRect);
        } else {
            ++m_offset;
            if (m_offset > right) {
                m_offset = left - m_textWidth;
                update();
            }
            scroll(1, 0, m_clientRect);
        }
    }
    StartTimer();
}

void CScrollLabel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect area = event->rect() & m_clientRect;
    painter.fillRect(area, CTextSegment::Unpack(m_bkColor));
    painter.setClipRect(m_clientRect);
    m_textWidth = DrawSegments(painter, m_offset, area);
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
}
