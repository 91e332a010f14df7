#pragma once
// The orders Edit > Sort puts the playlist in, as plain logic over the model
// and what the tags say. Names compare in natural order (NaturalOrder.h);
// every sort is stable, so entries that tie keep the order they had, and
// entries that lack the field sorted by (no tag, no known length) go last.

#include <functional>
#include <random>
#include <string_view>
#include <vector>

class CPlaylistModel;
struct SEntryLine;

enum class ESortKey {
    Title,    // the title, else the file's name
    Artist,   // then album, track number and title
    Album,    // then track number, then file name
    FileName, // the name without its folder, then the path
    Path,     // the whole path
    Length,   // shortest first
    Reverse,  // the order turned round
    Random,   // shuffled
};

// The fields of an entry's path; null when its tags have not been read.
using SortFields = std::function<const SEntryLine *(std::string_view path)>;

// The order (for CPlaylistModel::Reorder) that sorts the whole list, or with
// selectionOnly only the selected entries among the rows they hold, the rest
// staying where they are. random shuffles for ESortKey::Random.
std::vector<int> SortedOrder(const CPlaylistModel &model, ESortKey key, bool selectionOnly, const SortFields &fields,
                             std::mt19937 &random);

// Whether sorting by key needs the entries' tags or lengths.
bool SortNeedsTags(ESortKey key);

// The name of a path without its folder.
std::string_view FileNameOf(std::string_view path);
