/*
 * Logs a mark at a widget's first matching paint: MarkFirstPaint adds a watch and installs the
 * filter, which erases each watch it marks.
 */
#include "app/StartupMarks.h"

#include "platform/system/StartupTrace.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

void CStartupMarks::MarkFirstPaint(QWidget &widget, const char *name, std::function<bool()> shown)
{
    m_watches.push_back({&widget, name, std::move(shown)});
    widget.installEventFilter(this);
}

bool CStartupMarks::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Paint)
        return false;
    for (auto watch = m_watches.begin(); watch != m_watches.end();) {
        // A watch whose condition does not hold yet stays for a later paint.
        if (watch->m_widget != watched || (watch->m_shown && !watch->m_shown())) {
            ++watch;
            continue;
        }
        MarkStartup(watch->m_name);
        watch = m_watches.erase(watch);
    }
    // A widget may have several watches, so the filter stays until its last one is gone.
    const bool watchedStill =
        std::any_of(m_watches.begin(), m_watches.end(), [watched](const SWatch &w) { return w.m_widget == watched; });
    if (!watchedStill)
        watched->removeEventFilter(this);
    return false;
}
