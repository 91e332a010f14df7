#pragma once
// The program's built-in resources: skin bitmaps by numeric id and dialog
// tables by dialog id. GUI thread only (QPixmap).

#include "platform/res/DialogTemplate.h"
#include "platform/res/MenuTemplate.h"

#include <QIcon>
#include <QPixmap>

// The bitmap with the given id; a null pixmap when there is none.
QPixmap LoadResourceBitmap(int id);

// The bitmap drawn for a device pixel ratio of scale (1 or more): the
// double-size drawing for 2, else the bitmap enlarged by whole pixels with no
// smoothing. Its device pixel ratio is set to scale, so it paints at the size
// of the plain bitmap. A null pixmap when there is none.
QPixmap LoadResourceBitmap(int id, int scale);

// The dialog table with the given id; an empty template when there is none.
SDialogTemplate LoadDialogTemplate(int id);

// The application's icon for its windows: the pictures installed into the
// hicolor theme, in the sizes a window's icon is drawn at.
QIcon LoadApplicationIcon();

// The menu table with the given id; an empty menu when there is none.
SMenuTemplate LoadMenuTemplate(int id);
