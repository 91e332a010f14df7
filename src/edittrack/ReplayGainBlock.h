#pragma once
// The Edit Track dialog's ReplayGain line: the track's and the album's gain
// (and peak) that the file states, below the dialog's fields. A file that
// states none adds nothing.

#include "platform/media/ReplayGain.h"

#include <QString>

class QDialog;

// "Track -6.50 dB (peak 0.988), album -8.00 dB"; empty when there is none.
QString ReplayGainText(const SReplayGainTags &tags);
// Adds the line to the dialog, made taller by it.
void AddReplayGainBlock(QDialog &dialog, const SReplayGainTags &tags);
