#pragma once
// Builds the standard controls of a dialog table (labels, buttons, edits,
// combo boxes) as Qt widgets at their places. The list box of a table is left
// to the window that owns it.

#include "platform/res/DialogTemplate.h"

#include <QRect>

class QFont;
class QWidget;

// The control's rectangle in pixels.
QRect DialogControlRect(const SDialogControl &control);

// The font of the program's dialogs: the desktop's font at the given size
// (9 points by default), which fits the dialogs' small controls.
QFont DialogFont(int points = 9);

// A widget for the control, a child of parent at its place, named by its id
// ("c<id>") so that its window can find it; null for a list box or a kind
// that is not a standard control. Edits are made read-only where the kind
// says so (Memo); the owner decides for the others.
// The control takes parent's font.
QWidget *MakeDialogControl(const SDialogControl &control, QWidget *parent);

// The name MakeDialogControl gives a control.
QString DialogControlName(int id);
