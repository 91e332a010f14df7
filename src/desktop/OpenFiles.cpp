#include "desktop/OpenFiles.h"

#include "app/PlayerDlg.h"
#include "playlist/ListFormat.h"
#include "playlist/PlaylistDlg.h"
#include "playlist/PlaylistModel.h"

#include <climits>
#include <cstdio>

std::string EntryProblem(const std::string &entry)
{
    if (!CPlaylistModel::Storable(entry))
        return "holds a NUL byte, which no file name can";
    if (entry.size() >= PATH_MAX)
        return "longer than any path (" + std::to_string(entry.size()) + " bytes)";
    return {};
}

int OpenEntries(CPlayerDlg &player, const std::vector<std::string> &entries, bool play)
{
    if (entries.empty())
        return 0;
    CPlaylistModel &list = player.Playlist();
    const int first = list.GetCount();
    int refused = 0;
    // Appended as one block with one change notice: a hand-over of 100,000 entries added one by one had the
    // playlist window resize its scroll range 100,000 times on the window's thread.
    ListFileEntries accepted;
    for (const std::string &entry : entries) {
        if (const std::string problem = EntryProblem(entry); !problem.empty()) {
            ++refused;
            std::fprintf(stderr, "kestrofon: entry refused: %s: %s\n", entry.substr(0, 200).c_str(), problem.c_str());
            continue;
        }
        accepted.spans.push_back({accepted.bytes.size(), entry.size()});
        accepted.bytes += entry;
    }
    list.AddEntries(std::move(accepted));
    if (first < list.GetCount())
        player.PlaylistWindow()->SaveListFileOrSay();
    if (!play || first >= list.GetCount())
        return refused;
    if (player.State().m_paused)
        player.StopTrack();
    list.SetSelected(list.GetCurrent(), false);
    list.SetSelected(first, true);
    player.PlayCurrent();
    return refused;
}
