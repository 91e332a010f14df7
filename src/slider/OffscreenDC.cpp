/*
 * Draws simple shapes into an image and copies it to the target at the end, or draws on the target
 * itself. The constructor settles this by pointing m_painter at one or the other, and the drawing
 * methods go through that pointer without asking which it is. Apart from lines of a wider pen,
 * shapes come down to filled rectangles in Span, which is what keeps their pixels exact. The pen
 * and the current point last between calls, so a LineTo carries on where the last one ended.
 */
#include "slider/OffscreenDC.h"

#include <QPaintDevice>
#include <QPen>

#include <cmath>
#include <cstdlib>

COffscreenDC::COffscreenDC(QPainter &target, const SRect &area) : m_target(target), m_painter(&target)
{
    QPaintDevice *device = target.device();
    // A painter without a device counts as buffered, with a pixel ratio of 1.
    m_buffered = !device || device->devType() != QInternal::Printer;
    m_area = area;
    if (m_area == SRect{}) {
        QRect box;
        if (target.hasClipping())
            box = target.clipBoundingRect().toAlignedRect();
        else if (device)
            box = target.transform().inverted().mapRect(QRect(0, 0, device->width(), device->height()));
        // Adds the width because QRect::right() is the last column inside, while SRect wants the
        // first one outside.
        m_area = {box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
    }
    if (!m_buffered)
        return;
    const qreal ratio = device ? device->devicePixelRatioF() : 1.0;
    const int width = std::max(0, m_area.Width());
    const int height = std::max(0, m_area.Height());
    // Rounded up so that a fractional ratio does not cut the edge: 101 pixels at 1.25 make 126.25,
    // so the image gets 127.
    m_offBitmap = QImage(static_cast<int>(std::ceil(width * ratio)), static_cast<int>(std::ceil(height * ratio)),
                         QImage::Format_RGB32);
    m_offBitmap.setDevicePixelRatio(ratio);
    // A null image, as from an area of no width or height, cannot be painted on. m_painter then
    // stays on the target, and the destructor finds no m_memory and copies nothing.
    if (m_offBitmap.isNull())
        return;
    m_memory.emplace(&m_offBitmap);
    // Drawn in the target's coordinates: the area's corner is the image's origin.
    m_memory->translate(-m_area.left, -m_area.top);
    m_painter = &*m_memory;
}

COffscreenDC::~COffscreenDC()
{
    if (!m_buffered || !m_memory)
        return;
    // Painting on the image has to end before the image is drawn elsewhere. Source mode replaces
    // the target's pixels instead of blending with them, and save and restore give the caller its
    // own mode back.
    m_memory->end();
    m_target.save();
    m_target.setCompositionMode(QPainter::CompositionMode_Source);
    m_target.drawImage(QPoint(m_area.left, m_area.top), m_offBitmap);
    m_target.restore();
}

void COffscreenDC::Span(int x, int y, int width, int height, ColorRef color)
{
    // Sizes of zero or less draw nothing, so callers may pass a computed width without checking
    // it.
    if (width > 0 && height > 0)
        m_painter->fillRect(QRect(x, y, width, height), ToQColor(color));
}

void COffscreenDC::FillSolidRect(const SRect &rect, ColorRef color)
{
    Span(rect.left, rect.top, rect.Width(), rect.Height(), color);
}

SPen COffscreenDC::SelectPen(const SPen &pen)
{
    const SPen previous = m_pen;
    m_pen = pen;
    return previous;
}

void COffscreenDC::MoveTo(int x, int y)
{
    m_current = QPoint(x, y);
}

void COffscreenDC::LineTo(int x, int y)
{
    const QPoint from = m_current;
    const QPoint to(x, y);
    m_current = to;
    if (m_pen.width > 1) {
        QPen pen(ToQColor(m_pen.color), m_pen.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        m_painter->setPen(pen);
        m_painter->setRenderHint(QPainter::Antialiasing, false);
        // Pixel centres: a pixel (x, y) covers x .. x+1.
        m_painter->drawLine(QPointF(from) + QPointF(0.5, 0.5), QPointF(to) + QPointF(0.5, 0.5));
        return;
    }
    // One-pixel line: every pixel on the way but the end point.
    if (from.y() == to.y()) {
        // From 2 to 5 this sets columns 2, 3 and 4; from 5 to 2 the branch below starts at 3 and
        // sets 3, 4 and 5. A line to its own starting point sets nothing.
        if (to.x() > from.x())
            Span(from.x(), from.y(), to.x() - from.x(), 1, m_pen.color);
        else if (to.x() < from.x())
            Span(to.x() + 1, from.y(), from.x() - to.x(), 1, m_pen.color);
        return;
    }
    if (from.x() == to.x()) {
        if (to.y() > from.y())
            Span(from.x(), from.y(), 1, to.y() - from.y(), m_pen.color);
        else
            Span(from.x(), to.y() + 1, 1, from.y() - to.y(), m_pen.color);
        return;
    }
    // Any other slope: Bresenham's walk, stopping before the end point.
    int px = from.x(), py = from.y();
    // dy is kept negative, so err, their sum, weighs one axis against the other. From (0, 0) to
    // (3, 1) the walk sets (0, 0), (1, 0) and (2, 1).
    const int dx = std::abs(to.x() - px), dy = -std::abs(to.y() - py);
    const int sx = px < to.x() ? 1 : -1, sy = py < to.y() ? 1 : -1;
    int err = dx + dy;
    while (px != to.x() || py != to.y()) {
        Span(px, py, 1, 1, m_pen.color);
        // Doubled once before both tests, since the first may change err; when both hold, the step
        // is diagonal.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            px += sx;
        }
        if (e2 <= dx) {
            err += dx;
            py += sy;
        }
    }
}

void COffscreenDC::SetPixel(int x, int y, ColorRef color)
{
    Span(x, y, 1, 1, color);
}

// The top row and left column (but their last pixels) in the top-left colour;
// the right column and the bottom row in full in the bottom-right colour.
void COffscreenDC::Draw3dRect(int x, int y, int width, int height, ColorRef topLeft, ColorRef bottomRight)
{
    // A 4 by 3 frame at (0, 0) gets columns 0 to 2 of the top row and rows 0 and 1 of the left
    // column in topLeft; column 3 and row 2 are bottomRight in full, so the top right and bottom
    // left corners are bottomRight.
    Span(x, y, width - 1, 1, topLeft);
    Span(x, y, 1, height - 1, topLeft);
    Span(x + width - 1, y, 1, height, bottomRight);
    Span(x, y + height - 1, width, 1, bottomRight);
}
