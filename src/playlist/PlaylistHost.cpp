/*
 * Finds the player window for a widget, trying the widget's parent first and then the
 * application's top-level windows; a window counts only when its title and its type both match.
 */
#include "playlist/PlaylistHost.h"

#include <QApplication>
#include <QWidget>

namespace
{
IPlaylistHost *AsHost(QWidget *widget)
{
    if (!widget || widget->windowTitle() != QLatin1String(IPlaylistHost::kHostTitle))
        return nullptr;
    return dynamic_cast<IPlaylistHost *>(widget);
}
} // namespace

IPlaylistHost *IPlaylistHost::Find(const QWidget *from)
{
    if (from)
        if (IPlaylistHost *own = AsHost(from->parentWidget()))
            return own;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (IPlaylistHost *host = AsHost(widget))
            return host;
    return nullptr;
}
