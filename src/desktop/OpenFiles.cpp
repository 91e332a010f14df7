#include "desktop/OpenFiles.h"

#include "app/PlayerDlg.h"
#include "playlist/PlaylistDlg.h"
#include "playlist/PlaylistModel.h"

void OpenEntries(CPlayerDlg &player, const std::vector<std::string> &entries, bool play)
{
    if (entries.empty())
        return;
    CPlaylistModel &list = player.Playlist();
    const int first = list.GetCount();
    for (const std::string &entry : entries)
        list.AddEntry(entry);
    player.PlaylistWindow()->Store().SaveListFile();
    if (!play || first >= list.GetCount())
        return;
    if (player.State().m_paused)
        player.StopTrack();
    list.SetSelected(list.GetCurrent(), false);
    list.SetSelected(first, true);
    player.PlayCurrent();
}
