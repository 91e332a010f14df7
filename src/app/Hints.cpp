// The player window's tooltips: what each skin control and readout does, and
// its key. The key named is the one the keyboard table binds to the control's
// command, so a hint cannot drift from the key that works.
#include "app/PlayerDlg.h"

#include "slider/SkinSlider.h"
#include "trackinfo/TrackDescription.h"
#include "widgets/StaticControl.h"

#include <QHelpEvent>
#include <QToolTip>

namespace
{
struct SHint {
    int m_id;
    const char *m_text;
};
constexpr SHint kHints[] = {
    {kControlPrevious, QT_TRANSLATE_NOOP("CPlayerDlg", "Previous track")},
    {kControlPlay, QT_TRANSLATE_NOOP("CPlayerDlg", "Play")},
    {kControlPause, QT_TRANSLATE_NOOP("CPlayerDlg", "Pause or resume")},
    {kControlStop, QT_TRANSLATE_NOOP("CPlayerDlg", "Stop")},
    {kControlNext, QT_TRANSLATE_NOOP("CPlayerDlg", "Next track")},
    {kControlPlaylist, QT_TRANSLATE_NOOP("CPlayerDlg", "Show or hide the playlist")},
    {kControlRepeatAll, QT_TRANSLATE_NOOP("CPlayerDlg", "Repeat the list")},
    {kControlRepeatOne, QT_TRANSLATE_NOOP("CPlayerDlg", "Repeat the track")},
    {kControlShuffle, QT_TRANSLATE_NOOP("CPlayerDlg", "Shuffle")},
    {kControlEject, QT_TRANSLATE_NOOP("CPlayerDlg", "Open the CD drives")},
    {kControlMinimize, QT_TRANSLATE_NOOP("CPlayerDlg", "Minimize")},
    {kControlPower, QT_TRANSLATE_NOOP("CPlayerDlg", "Quit")},
};
} // namespace

QString CPlayerDlg::Hint(int id)
{
    if (id == kControlDisplay)
        return tr("Track details: double-click (%1)").arg(KeyFor(kControlDisplay));
    for (const SHint &hint : kHints) {
        if (hint.m_id != id)
            continue;
        const QString text = tr(hint.m_text);
        const QString key = KeyFor(id);
        return key.isEmpty() ? text : tr("%1 (%2)").arg(text, key);
    }
    return {};
}

void CPlayerDlg::SetUpHints()
{
    for (const SHint &hint : kHints)
        if (CStaticControl *control = SkinControl(hint.m_id))
            control->setToolTip(Hint(hint.m_id));
    if (m_timeReadout)
        m_timeReadout->setToolTip(tr("Elapsed time: drag to seek (Left and Right: 5 seconds back or on)"));
    if (m_volumeReadout)
        m_volumeReadout->SetUsualToolTip(tr("Master volume: drag to set (Up and Down)"));
}

bool CPlayerDlg::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip)
        return ShowHint(static_cast<QHelpEvent *>(event));
    return QDialog::event(event);
}

// The display and the scrolling title let the mouse through to the window, so their hints are shown from here:
// over the title, the whole of what scrolls, and what the display does.
bool CPlayerDlg::ShowHint(QHelpEvent *event)
{
    const QPoint at = event->pos();
    QString text;
    QRect area;
    if (m_titleLabel.geometry().contains(at) && State().m_playing) {
        area = m_titleLabel.geometry();
        text = QString::fromStdString(EntryText(State().m_description, State().m_currentPath)) + QLatin1Char('\n') +
               Hint(kControlDisplay);
    } else if (DisplayRect().contains(at)) {
        area = DisplayRect();
        text = Hint(kControlDisplay);
    }
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    QToolTip::showText(event->globalPos(), text, this, area);
    return true;
}
