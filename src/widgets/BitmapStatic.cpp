/*
 * Paints a bitmap with a text over it and turns a left press and release into a call of the click
 * handler.
 */
#include "widgets/BitmapStatic.h"

#include <QMouseEvent>
#include <QPainter>

CBitmapStatic::CBitmapStatic(int id, bool notify, QWidget *parent) : QWidget(parent), m_id(id), m_notify(notify)
{
    // Without notify, Qt passes mouse events by this widget, so the handlers below don't run for
    // them.
    setAttribute(Qt::WA_TransparentForMouseEvents, !notify);
}

void CBitmapStatic::SetBitmap(const QPixmap &bitmap)
{
    m_bitmap = bitmap;
    update();
}

void CBitmapStatic::SetText(const QString &text)
{
    m_text = text;
    update();
}

void CBitmapStatic::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_bitmap.isNull())
        painter.drawPixmap(0, 0, m_bitmap);
    if (!m_text.isEmpty()) {
        painter.setPen(Qt::cyan);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
    }
}

// A click is a press and a release on the control, as a static control's
// click notice is.
void CBitmapStatic::mousePressEvent(QMouseEvent *event)
{
    // A press of another button clears the flag, so it also cancels a left press still held.
    m_pressed = m_notify && event->button() == Qt::LeftButton;
}

void CBitmapStatic::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the handler runs, so each press yields at most one click.
    m_pressed = false;
    if (click && m_onClick)
        m_onClick(m_id);
}
