/*
 * Computes top-left positions for window rectangles without moving any window. Both entry points
 * pick one screen area for the wanted rectangle, then push the rectangle into it along each axis
 * separately. The variant that avoids another window runs nine candidates through the same fitting
 * and keeps the one that covers the other least. Nothing is kept between calls.
 */
#include "places/WindowPlace.h"

#include <algorithm>

namespace
{
long long OverlapArea(const QRect &a, const QRect &b)
{
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
}

// The gap between two rectangles along both axes, squared (0 when they meet).
long long GapSquared(const QRect &a, const QRect &b)
{
    // QRect's right() is the last column inside, hence the extra 1: with a.right() 99 and b.left()
    // 110, ten columns lie between them.
    const long long dx = std::max({0, b.left() - a.right() - 1, a.left() - b.right() - 1});
    const long long dy = std::max({0, b.top() - a.bottom() - 1, a.top() - b.bottom() - 1});
    return dx * dx + dy * dy;
}

int Fit(int start, int length, int areaStart, int areaLength)
{
    // Also keeps std::clamp's bounds in order. A start of 1800 with length 400 in an area from 0
    // to 1920 becomes 1520.
    if (length >= areaLength)
        return areaStart;
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}

QPoint FitInto(const QRect &rect, const QRect &area)
{
    return {Fit(rect.x(), rect.width(), area.x(), area.width()), Fit(rect.y(), rect.height(), area.y(), area.height())};
}

// The available area a window at rect belongs to: the one it overlaps most,
// else the nearest; null with no screens.
const QRect *AreaFor(const QRect &rect, const QList<QRect> &available)
{
    const QRect *chosen = nullptr;
    long long bestOverlap = 0;
    for (const QRect &area : available) {
        const long long overlap = OverlapArea(rect, area);
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            chosen = &area;
        }
    }
    if (!chosen) {
        long long bestGap = -1;
        for (const QRect &area : available) {
            const long long gap = GapSquared(rect, area);
            // A negative bestGap means no area is taken yet. Empty areas are passed over, so a
            // list of nothing else yields null too.
            if (!area.isEmpty() && (bestGap < 0 || gap < bestGap)) {
                bestGap = gap;
                chosen = &area;
            }
        }
    }
    return chosen;
}
} // namespace

QPoint FitOnScreen(const QRect &rect, const QList<QRect> &available)
{
    const QRect *area = AreaFor(rect, available);
    return area ? FitInto(rect, *area) : rect.topLeft();
}

QPoint PlaceClearOf(const QRect &rect, const QRect &other, const QList<QRect> &available)
{
    const QRect *area = AreaFor(rect, available);
    if (!area)
        return rect.topLeft();
    const QSize size = rect.size();
    const QPoint candidates[] = {
        rect.topLeft(),
        {other.left() - size.width(), rect.top()},  // left of it
        {other.right() + 1, rect.top()},            // right of it
        {rect.left(), other.bottom() + 1},          // below it
        {rect.left(), other.top() - size.height()}, // above it
        area->topLeft(),
        {area->right() + 1 - size.width(), area->top()},
        {area->left(), area->bottom() + 1 - size.height()},
        {area->right() + 1 - size.width(), area->bottom() + 1 - size.height()},
    };
    QPoint best;
    long long bestCover = -1;
    for (const QPoint &candidate : candidates) {
        // The cover is measured after fitting, since pushing a candidate back into the area can
        // move it over other again.
        const QPoint placed = FitInto(QRect(candidate, size), *area);
        const long long cover = OverlapArea(QRect(placed, size), other);
        if (bestCover < 0 || cover < bestCover) {
            bestCover = cover;
            best = placed;
        }
    }
    return best;
}
