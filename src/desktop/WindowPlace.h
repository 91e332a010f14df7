#pragma once
// Where a window goes so that it lies wholly on a screen that exists now.

#include <QList>
#include <QPoint>
#include <QRect>

// The position for a window that wants to lie at rect (its frame, in screen
// coordinates), given the available areas of the screens: the screen the
// rect overlaps most or, when it overlaps none, the nearest one (the first
// listed on a tie, so list the primary screen first). The window moves left
// or up, or right or down, just enough to lie wholly in that area; a window
// larger than the area keeps its top-left corner in it. With no screens the
// rect's own position.
QPoint FitOnScreen(const QRect &rect, const QList<QRect> &available);
