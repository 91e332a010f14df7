/*
 * Picks the area the window overlaps most, or else the nearest non-empty one, then fits each axis
 * into it separately.
 */
#include "desktop/WindowPlace.h"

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
    // QRect's right() is the last column inside, hence the - 1: a right of 99 and a left of 100
    // touch, giving 0.
    const long long dx = std::max({0, b.left() - a.right() - 1, a.left() - b.right() - 1});
    const long long dy = std::max({0, b.top() - a.bottom() - 1, a.top() - b.bottom() - 1});
    return dx * dx + dy * dy;
}

int Fit(int start, int length, int areaStart, int areaLength)
{
    if (length >= areaLength)
        return areaStart;
    // With start 1800, length 400 and an area of 1920 from 0, this gives 1520.
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}
} // namespace

QPoint FitOnScreen(const QRect &rect, const QList<QRect> &available)
{
    const QRect *chosen = nullptr;
    // Starting from 0 with a strict comparison leaves chosen null when nothing overlaps.
    long long bestOverlap = 0;
    for (const QRect &area : available) {
        const long long overlap = OverlapArea(rect, area);
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            chosen = &area;
        }
    }
    if (!chosen) {
        // -1 means none measured yet, since 0 is a real gap between touching rectangles.
        long long bestGap = -1;
        for (const QRect &area : available) {
            const long long gap = GapSquared(rect, area);
            if (!area.isEmpty() && (bestGap < 0 || gap < bestGap)) {
                bestGap = gap;
                chosen = &area;
            }
        }
    }
    if (!chosen)
        return rect.topLeft();
    return {Fit(rect.x(), rect.width(), chosen->x(), chosen->width()),
            Fit(rect.y(), rect.height(), chosen->y(), chosen->height())};
}
