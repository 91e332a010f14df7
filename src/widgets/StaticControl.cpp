/*
 * Paints a borrowed bitmap or, with none set, a line of text, and turns mouse presses into owner
 * notices. Each press first goes through the double-click test, which also records it for
 * comparison with the next. Presses that pass reach the virtual OnPress, whose version here calls
 * the owner's handler.
 */
#include "widgets/StaticControl.h"

#include "widgets/Bitmap.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>

#include <cmath>

CStaticControl::CStaticControl(QWidget *parent) : QWidget(parent)
{
    SetNotify(false);
}

void CStaticControl::SetNotify(bool notify)
{
    m_notify = notify;
    setAttribute(Qt::WA_TransparentForMouseEvents, !notify);
}

// Handing over the picture already shown costs nothing: the owner's refresh
// runs on every mouse move.
void CStaticControl::SetImage(const CBitmap *bitmap)
{
    // Compares addresses only, so handing over the same bitmap after a reload requests no repaint
    // here. The pointer is kept: the bitmap must outlive its use.
    if (bitmap == m_image)
        return;
    m_image = bitmap;
    update();
}

void CStaticControl::SetText(const QString &text)
{
    m_text = text;
    update();
}

void CStaticControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_image) {
        const QPixmap picture = m_image->Picture(devicePixelRatioF());
        if (!picture.isNull())
            painter.drawPixmap(0, 0, picture);
        // A bitmap that is set but empty still suppresses the text.
        return;
    }
    if (!m_text.isEmpty()) {
        painter.setPen(Qt::cyan);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
    }
}

void CStaticControl::mousePressEvent(QMouseEvent *event)
{
    if (!IsDoubleClickPress(event))
        OnPress(event);
}

void CStaticControl::OnPress(QMouseEvent *event)
{
    if (m_notify && event->button() == Qt::LeftButton && m_onClick)
        m_onClick(m_id);
}

// The double-click notice is bound to nothing.
void CStaticControl::mouseDoubleClickEvent(QMouseEvent *)
{
    // This double click has used up the earlier press, so the next press counts as a first one.
    m_lastPressValid = false;
}

bool CStaticControl::IsDoubleClickPress(const QMouseEvent *event)
{
    const QStyleHints *hints = QGuiApplication::styleHints();
    const QPointF distance = event->globalPosition() - m_lastPressPos;
    // The distance limit applies to each axis separately: with a limit of 5, a press 5 across and
    // 5 down still matches.
    const bool second =
        m_lastPressValid && event->button() == m_lastPressButton &&
        event->timestamp() - m_lastPressTime < static_cast<quint64>(hints->mouseDoubleClickInterval()) &&
        std::abs(distance.x()) <= hints->mouseDoubleClickDistance() &&
        std::abs(distance.y()) <= hints->mouseDoubleClickDistance();
    // A double click's second press starts no new one, as on the platform.
    m_lastPressValid = !second;
    m_lastPressTime = event->timestamp();
    m_lastPressPos = event->globalPosition();
    m_lastPressButton = event->button();
    return second;
}
