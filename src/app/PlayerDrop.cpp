// Files dropped on the player window go to the playlist as they do when
// dropped on the playlist window.
#include "app/PlayerDlg.h"

#include "playlist/PlaylistDlg.h"

#include <QDragEnterEvent>
#include <QDropEvent>

void CPlayerDlg::dragEnterEvent(QDragEnterEvent *event)
{
    if (!CPlaylistDlg::DroppedPaths(event->mimeData()).empty())
        event->acceptProposedAction();
}

void CPlayerDlg::dropEvent(QDropEvent *event)
{
    const std::vector<std::string> paths = CPlaylistDlg::DroppedPaths(event->mimeData());
    if (paths.empty())
        return;
    event->acceptProposedAction();
    if (m_playlist->AddDroppedPaths(paths))
        RedrawList();
}
