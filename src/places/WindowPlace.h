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

// The position for a window that wants to lie at rect, fitted as above, but
// clear of the window at other when the screen has room for both; when it
// has not, the fitted place that covers other least: beside other on any
// side, or in a corner of the area. The wanted place wins a tie, so a
// window that already lies clear of other stays where it wants to be.
QPoint PlaceClearOf(const QRect &rect, const QRect &other, const QList<QRect> &available);
