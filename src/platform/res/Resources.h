#pragma once
// The program's built-in resources: skin bitmaps by numeric id and dialog
// tables by dialog id. GUI thread only (QPixmap).

#include "platform/res/DialogTemplate.h"
#include "platform/res/MenuTemplate.h"

#include <QPixmap>

// The bitmap with the given id; a null pixmap when there is none.
QPixmap LoadResourceBitmap(int id);

// The dialog table with the given id; an empty template when there is none.
SDialogTemplate LoadDialogTemplate(int id);

// The menu table with the given id; an empty menu when there is none.
SMenuTemplate LoadMenuTemplate(int id);
