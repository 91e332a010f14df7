#include "widgets/SkinImage.h"

#include <QMouseEvent>

CSkinImage::CSkinImage(QWidget *parent) : CStaticControl(parent)
{
    setMouseTracking(true); // hover pictures follow moves without a button down
}

int CSkinImage::KindIndex(char kind)
{
    switch (kind) {
    case 'L':
        return 0;
    case 'O':
        return 1;
    case 'R':
        return 2;
    case 'S':
        return 3;
    default:
        return -1;
    }
}

// The load state moves on even when a load fails, so that one is not retried.
void CSkinImage::SetOffImage(int bitmapId, char kind)
{
    const int k = KindIndex(kind);
    if (k >= 0 && m_loadState[k] == 0) {
        m_bmpOff.LoadBitmap(bitmapId);
        m_loadState[k] = 1;
    }
    SetImage(&m_bmpOff);
}

void CSkinImage::SetOnImage(int bitmapId, char kind)
{
    const int k = KindIndex(kind);
    if (k >= 0 && m_loadState[k] == 1) {
        m_bmpOn.LoadBitmap(bitmapId);
        m_loadState[k] = 2;
    }
    SetImage(&m_bmpOn);
}

bool CSkinImage::LoadHoverImages(int hoverOffId, int hoverOnId)
{
    const bool off = m_bmpHoverOff.LoadBitmap(hoverOffId);
    const bool on = m_bmpHoverOn.LoadBitmap(hoverOnId);
    return off && on;
}

// An on picture never loaded (its mode was never on) would leave the control
// empty: the off picture stands in until the next refresh.
void CSkinImage::Toggle()
{
    m_latched = m_latched ? 0 : 1;
    SetImage(m_bmpOn.IsEmpty() ? &m_bmpOff : &m_bmpOn);
}

void CSkinImage::OnPress(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Toggle();
    CStaticControl::OnPress(event);
}

void CSkinImage::mouseMoveEvent(QMouseEvent *)
{
    SetImage(m_latched ? &m_bmpHoverOn : &m_bmpHoverOff);
}
