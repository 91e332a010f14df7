/*
 * Works out a new row order for the playlist without changing it: the result is a permutation for
 * CPlaylistModel::Reorder to apply. SortedOrder collects the rows that take part, arranges them by
 * reversing, shuffling or comparing keys, and deals them back into the places those rows held. For
 * a keyed sort the Append functions write an entry's fields one after another into a byte string,
 * so a single string comparison settles the main field and its tie-breakers.
 */
#include "playlist/PlaylistSort.h"

#include "playlist/EntryDescriptions.h"
#include "playlist/PlaylistModel.h"
#include "text/NaturalOrder.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace
{
// Sort keys are built once per entry and compared as bytes; a field that is missing sorts after every one
// that is there.
void AppendName(std::string_view name, std::string &key)
{
    // The leading byte decides the rank: 1 for a name that is there, 2 for a missing one.
    if (name.empty()) {
        key.push_back('\2');
        return;
    }
    key.push_back('\1');
    AppendNaturalKey(name, key);
    // Ends the field, so the bytes of the next one are not compared as if they continued this
    // name.
    key.push_back('\0');
}

// Writes the highest byte first, so byte order equals numeric order: in 4 bytes, 258 becomes 0 0 1
// 2 and sorts after 3, which is 0 0 0 3. std::string compares its chars as unsigned, so bytes
// above 127 keep their rank.
void AppendNumber(std::uint64_t number, int bytes, std::string &key)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        key.push_back(static_cast<char>((number >> shift) & 0xFF));
}

void AppendTrack(int track, std::string &key)
{
    if (track <= 0) {
        key.push_back('\2');
        return;
    }
    key.push_back('\1');
    AppendNumber(static_cast<std::uint64_t>(track), 4, key);
}

// The name without its folder and its last suffix, as the list shows a file whose tags have no title.
std::string_view Stem(std::string_view path)
{
    const std::string_view name = FileNameOf(path);
    const size_t dot = name.rfind('.');
    // A dot at the start belongs to the name: ".mp3" stays whole, while "a.b.mp3" gives "a.b".
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}
} // namespace

std::string_view FileNameOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool SortNeedsTags(ESortKey key)
{
    return key == ESortKey::Title || key == ESortKey::Artist || key == ESortKey::Album || key == ESortKey::Length;
}

std::vector<int> SortedOrder(const CPlaylistModel &model, ESortKey key, bool selectionOnly, const SortFields &fields,
                             std::mt19937 &random)
{
    const int count = model.GetCount();
    std::vector<int> order(static_cast<size_t>(count));
    // Starts as the identity, so rows that take no part keep their entries.
    for (int i = 0; i < count; ++i)
        order[static_cast<size_t>(i)] = i;
    std::vector<int> rows; // the rows that take part, in list order
    for (int i = 0; i < count; ++i)
        if (!selectionOnly || model.IsSelected(i))
            rows.push_back(i);
    if (rows.size() < 2)
        return order;

    std::vector<int> sorted = rows;
    if (key == ESortKey::Reverse) {
        std::reverse(sorted.begin(), sorted.end());
    } else if (key == ESortKey::Random) {
        std::shuffle(sorted.begin(), sorted.end(), random);
    } else {
        std::vector<std::string> keys(rows.size());
        for (size_t r = 0; r < rows.size(); ++r) {
            const std::string_view path = model.GetEntryView(rows[r]);
            // An empty fields function gives null, just like a path whose tags have not been read.
            const SEntryLine *line = SortNeedsTags(key) && fields ? fields(path) : nullptr;
            std::string &k = keys[r];
            switch (key) {
            case ESortKey::Title:
                AppendName(line && !line->title.empty() ? std::string_view(line->title) : Stem(path), k);
                break;
            case ESortKey::Artist:
                AppendName(line ? std::string_view(line->artist) : std::string_view(), k);
                AppendName(line ? std::string_view(line->album) : std::string_view(), k);
                AppendTrack(line ? line->trackNumber : 0, k);
                AppendName(line ? std::string_view(line->title) : std::string_view(), k);
                break;
            case ESortKey::Album:
                AppendName(line ? std::string_view(line->album) : std::string_view(), k);
                AppendTrack(line ? line->trackNumber : 0, k);
                AppendName(FileNameOf(path), k);
                break;
            case ESortKey::FileName:
                AppendName(FileNameOf(path), k);
                AppendName(path, k);
                break;
            case ESortKey::Path:
                AppendName(path, k);
                break;
            case ESortKey::Length:
                // An unknown length becomes the largest number, eight 0xFF bytes, and so goes
                // last.
                AppendNumber(line && line->lengthMs >= 0 ? static_cast<std::uint64_t>(line->lengthMs)
                                                         : std::numeric_limits<std::uint64_t>::max(),
                             8, k);
                break;
            default:
                break;
            }
        }
        std::vector<size_t> byKey(rows.size());
        for (size_t r = 0; r < rows.size(); ++r)
            byKey[r] = r;
        // Sorts positions, leaving the keys in place; byKey starts ascending, so stability keeps
        // equal keys in list order.
        std::stable_sort(byKey.begin(), byKey.end(), [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
        for (size_t i = 0; i < byKey.size(); ++i)
            sorted[i] = rows[byKey[i]];
    }
    // With rows {1, 3, 4} sorted to {4, 1, 3}, order[1] is 4, order[3] is 1 and order[4] is 3; row
    // 2 still names itself.
    for (size_t i = 0; i < rows.size(); ++i)
        order[static_cast<size_t>(rows[i])] = sorted[i];
    return order;
}
