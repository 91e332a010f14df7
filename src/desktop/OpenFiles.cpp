#include "desktop/OpenFiles.h"

#include "app/PlayerDlg.h"
#include "playlist/ListFormat.h"
#include "playlist/PlaylistDlg.h"
#include "playlist/PlaylistModel.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

std::string EntryProblem(const std::string &entry)
{
    if (!CPlaylistModel::Storable(entry))
        return "holds a NUL byte, which no file name can";
    if (entry.size() >= PATH_MAX)
        return "longer than any path (" + std::to_string(entry.size()) + " bytes)";
    return {};
}

namespace
{
// The row of the first entry that names path, as given or resolved; -1 when none does.
int ListedRow(const std::unordered_map<std::string_view, int> &listed, const std::string &path)
{
    if (const auto it = listed.find(path); it != listed.end())
        return it->second;
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return -1;
    const auto it = listed.find(std::string_view(resolved));
    const int row = it == listed.end() ? -1 : it->second;
    std::free(resolved);
    return row;
}
} // namespace

int OpenEntries(CPlayerDlg &player, const std::vector<std::string> &entries, bool play)
{
    if (entries.empty())
        return 0;
    CPlaylistModel &list = player.Playlist();
    const int first = list.GetCount();
    int refused = 0;
    // A file listed already is played where it stands rather than listed again: a day of "open with" would
    // otherwise list the same few files many times over.
    std::unordered_map<std::string_view, int> listed;
    for (int i = first - 1; i >= 0; --i)
        listed.insert_or_assign(list.GetEntryView(i), i);
    int playRow = -1; // the first entry given, where it ends up
    // Appended as one block with one change notice: a hand-over of 100,000 entries added one by one had the
    // playlist window resize its scroll range 100,000 times on the window's thread.
    ListFileEntries accepted;
    for (const std::string &entry : entries) {
        if (const std::string problem = EntryProblem(entry); !problem.empty()) {
            ++refused;
            std::fprintf(stderr, "kestrofon: entry refused: %s: %s\n", entry.substr(0, 200).c_str(), problem.c_str());
            continue;
        }
        if (const int row = ListedRow(listed, entry); row >= 0) {
            if (playRow < 0)
                playRow = row;
            continue;
        }
        if (playRow < 0)
            playRow = first + static_cast<int>(accepted.spans.size());
        accepted.spans.push_back({accepted.bytes.size(), entry.size()});
        accepted.bytes += entry;
    }
    const bool adding = !accepted.spans.empty();
    listed.clear(); // its views die with the list's change
    list.AddEntries(std::move(accepted));
    if (adding && first < list.GetCount())
        player.PlaylistWindow()->SaveListFileOrSay();
    if (!play || playRow < 0 || playRow >= list.GetCount())
        return refused;
    if (player.State().m_paused)
        player.StopTrack();
    list.SetSelected(list.GetCurrent(), false);
    list.SetSelected(playRow, true);
    player.PlayCurrent();
    return refused;
}
