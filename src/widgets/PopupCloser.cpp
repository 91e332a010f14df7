/*
 * An event filter that closes a window's popups, top one first, when the window hides or is
 * minimised.
 */
#include "widgets/PopupCloser.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace
{
// Climbs the parents, so a submenu whose parent is a menu of the window counts too.
bool BelongsTo(const QWidget *popup, const QWidget &window)
{
    for (const QWidget *w = popup; w; w = w->parentWidget())
        if (w == &window)
            return true;
    return false;
}
} // namespace

void CPopupCloser::Watch(QWidget &window)
{
    window.installEventFilter(new CPopupCloser(&window));
}

// Stops at the first popup of another window. The bound of 16 ends the loop if a popup refuses to
// close and stays active.
void CPopupCloser::CloseOpenPopups(const QWidget &window)
{
    // Popups stack; closing the top one may close those under it too, so look afresh each time.
    for (int guard = 0; guard < 16; ++guard) {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup || !BelongsTo(popup, window))
            return;
        popup->close();
    }
}

bool CPopupCloser::eventFilter(QObject *watched, QEvent *event)
{
    auto *window = qobject_cast<QWidget *>(watched);
    if (window &&
        (event->type() == QEvent::Hide || (event->type() == QEvent::WindowStateChange && window->isMinimized())))
        CloseOpenPopups(*window);
    // The event is only observed; the base returns false, so the window still receives it.
    return QObject::eventFilter(watched, event);
}
