/*
 * Loads a button's pictures and switches between them on left presses and releases; other buttons
 * leave the picture alone.
 */
#include "widgets/SkinButton.h"

#include <QMouseEvent>

CSkinButton::CSkinButton(QWidget *parent) : CStaticControl(parent) {}

bool CSkinButton::LoadBitmaps(int normalId, int upId, int pressedId)
{
    bool loaded = m_bmpNormal.LoadBitmap(normalId);
    const bool up = m_bmpUp.LoadBitmap(upId < 0 ? normalId : upId);
    const bool pressed = m_bmpPressed.LoadBitmap(pressedId < 0 ? normalId : pressedId);
    if (upId >= 0)
        loaded = loaded && up;
    if (pressedId >= 0)
        loaded = loaded && pressed;
    return loaded;
}

void CSkinButton::OnPress(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        SetImage(&m_bmpPressed);
    // Comes after the picture change, so an owner that calls ShowNormal from its click handler has
    // the last word.
    CStaticControl::OnPress(event);
}

void CSkinButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        SetImage(&m_bmpUp);
}
