#pragma once
// A drawing surface for one paint: everything drawn on it goes to an image of
// the painted area at the target's device pixel ratio, and the finished
// picture reaches the target in one copy when the surface ends. A printer
// target is drawn on directly.
//
// Pixel rules: a solid fill covers left <= x < right, top <= y < bottom; a
// one-pixel line sets every pixel on its way but its end point, in either
// direction; a wider pen strokes the whole line with round ends; Draw3dRect
// frames a rectangle as a raised or sunken edge. Coordinates are the target's
// logical pixels; at a device pixel ratio of 2 every primitive is drawn with
// the device's own pixels (a logical pixel is two by two of them), never as a
// smaller picture scaled up.
//
// GUI thread only; the target painter must outlive the surface.

#include "slider/SystemColors.h"

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>

#include <optional>

// A rectangle as (left, top, right, bottom): right and bottom are the first
// column and row outside it.
struct SRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const SRect &) const = default;
};

// A solid pen: its colour and width in pixels.
struct SPen {
    ColorRef color = 0;
    int width = 1;
    bool operator==(const SPen &) const = default;
};

class COffscreenDC
{
  public:
    // area: what is covered, in the target's logical coordinates; an empty
    // (0, 0, 0, 0) area stands for the target's clipping box.
    COffscreenDC(QPainter &target, const SRect &area);
    ~COffscreenDC();
    COffscreenDC(const COffscreenDC &) = delete;
    COffscreenDC &operator=(const COffscreenDC &) = delete;

    void FillSolidRect(const SRect &rect, ColorRef color);
    // Selects a pen and gives the one it replaces.
    SPen SelectPen(const SPen &pen);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void SetPixel(int x, int y, ColorRef color);
    void Draw3dRect(int x, int y, int width, int height, ColorRef topLeft, ColorRef bottomRight);

    const SRect &Area() const { return m_area; }
    bool Buffered() const { return m_buffered; }
    // The off-screen picture (device pixels), until the surface ends.
    const QImage &Image() const { return m_offBitmap; }

  private:
    void Span(int x, int y, int width, int height, ColorRef color);

    QImage m_offBitmap;
    std::optional<QPainter> m_memory; // draws on m_offBitmap when buffered
    QPainter &m_target;
    QPainter *m_painter; // the memory painter, or the target when not buffered
    SRect m_area;
    bool m_buffered = true;
    SPen m_pen;
    QPoint m_current;
};
