#include "edittrack/ReplayGainBlock.h"

#include "widgets/DialogControls.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>

namespace
{
// Where the line goes and how much taller the dialog grows, in dialog units: the fields' left edge and height.
constexpr int kLeft = 7, kHeight = 12, kGap = 2, kLabelWidth = 48;

QString ValueText(const SReplayGainValue &value)
{
    QString text = QStringLiteral("%1%2 dB").arg(value.gainDb > 0 ? "+" : "").arg(value.gainDb, 0, 'f', 2);
    if (value.peak > 0)
        text += QStringLiteral(" (peak %1)").arg(value.peak, 0, 'f', 3);
    return text;
}
} // namespace

QString ReplayGainText(const SReplayGainTags &tags)
{
    QStringList parts;
    if (tags.track)
        parts << QObject::tr("track %1").arg(ValueText(*tags.track));
    if (tags.album)
        parts << QObject::tr("album %1").arg(ValueText(*tags.album));
    return parts.join(QStringLiteral(", "));
}

void AddReplayGainBlock(QDialog &dialog, const SReplayGainTags &tags)
{
    const QString text = ReplayGainText(tags);
    if (text.isEmpty())
        return;
    const int top = dialog.height() / kDialogUnitPixels;
    const int width = dialog.width() / kDialogUnitPixels;
    dialog.setFixedSize(dialog.width(), (top + kHeight + kGap) * kDialogUnitPixels);
    auto *label = new QLabel(QObject::tr("ReplayGain:"), &dialog);
    label->setGeometry(kLeft * kDialogUnitPixels, top * kDialogUnitPixels, kLabelWidth * kDialogUnitPixels,
                       kHeight * kDialogUnitPixels);
    // A read-only field, as the others are: its text can be selected and copied.
    auto *field = new QLineEdit(text, &dialog);
    field->setObjectName(QStringLiteral("replayGain"));
    field->setReadOnly(true);
    field->setCursorPosition(0);
    field->setGeometry((kLeft + kLabelWidth) * kDialogUnitPixels, top * kDialogUnitPixels,
                       (width - 2 * kLeft - kLabelWidth) * kDialogUnitPixels, kHeight * kDialogUnitPixels);
    label->setBuddy(field);
}
