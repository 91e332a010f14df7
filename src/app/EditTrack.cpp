// The Edit Track dialog, offered while a track plays: by command 1023 and by
// a double click on the display area (whose control lets presses through).
#include "app/PlayerDlg.h"

#include "edittrack/EditTrackDlg.h"
#include "edittrack/ReplayGainBlock.h"
#include "platform/res/Resources.h"

#include <QMouseEvent>

void CPlayerDlg::EditTrack()
{
    if (!State().m_playing)
        return;
    CEditTrackDlg dialog(State().m_info, State().m_description, this);
    // As the device read it (no I/O here); where its decoder read none, what the tags said when the track
    // started (the tags of another format than MPEG, which the description reads).
    const SReplayGainTags played = m_platform.m_media->TrackGain();
    AddReplayGainBlock(dialog, played.Any() ? played : State().m_description.gain);
    dialog.exec(); // always ends as Cancel, after which the display is restored
    m_display.ShowNormal();
}

QRect CPlayerDlg::DisplayRect()
{
    const SDialogTemplate dialog = LoadDialogTemplate(kDialogPlayer);
    const SDialogControl *display = dialog.Find(kControlDisplay);
    if (!display)
        return {};
    return QRect(display->m_x * kDialogUnitPixels, display->m_y * kDialogUnitPixels,
                 display->m_width * kDialogUnitPixels, display->m_height * kDialogUnitPixels);
}

void CPlayerDlg::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_drag.End();
    if (event->button() == Qt::LeftButton && DisplayRect().contains(event->position().toPoint())) {
        event->accept();
        EditTrack();
        return;
    }
    QDialog::mouseDoubleClickEvent(event);
}
