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
// What one row sorts by, gathered once so the comparisons do not look anything up.
struct SRowKey {
    int m_row;
    std::string_view m_first;  // empty: none, sorts last
    std::string_view m_second; // tie-breakers
    int m_number;              // 0: none, sorts last
    std::string_view m_third;
    std::int64_t m_length;
};

// Empty (missing) names after every name.
int CompareNames(std::string_view a, std::string_view b)
{
    if (a.empty() != b.empty())
        return a.empty() ? 1 : -1;
    return NaturalCompare(a, b);
}

int CompareNumbers(int a, int b)
{
    if ((a == 0) != (b == 0))
        return a == 0 ? 1 : -1;
    return a < b ? -1 : a > b ? 1 : 0;
}

// The name without its folder and its last suffix, as the list shows a file whose tags have no title.
std::string_view Stem(std::string_view path)
{
    const std::string_view name = FileNameOf(path);
    const size_t dot = name.rfind('.');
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
        std::vector<SRowKey> keys;
        keys.reserve(rows.size());
        for (int row : rows) {
            const std::string_view path = model.GetEntryView(row);
            const SEntryLine *line = SortNeedsTags(key) && fields ? fields(path) : nullptr;
            SRowKey k{row, {}, {}, 0, {}, std::numeric_limits<std::int64_t>::max()};
            switch (key) {
            case ESortKey::Title:
                k.m_first = line && !line->title.empty() ? std::string_view(line->title) : Stem(path);
                break;
            case ESortKey::Artist:
                if (line) {
                    k.m_first = line->artist;
                    k.m_second = line->album;
                    k.m_number = line->trackNumber;
                    k.m_third = line->title;
                }
                break;
            case ESortKey::Album:
                if (line) {
                    k.m_first = line->album;
                    k.m_number = line->trackNumber;
                }
                k.m_third = FileNameOf(path);
                break;
            case ESortKey::FileName:
                k.m_first = FileNameOf(path);
                k.m_third = path;
                break;
            case ESortKey::Path:
                k.m_first = path;
                break;
            case ESortKey::Length:
                if (line && line->lengthMs >= 0)
                    k.m_length = line->lengthMs;
                break;
            default:
                break;
            }
            keys.push_back(k);
        }
        std::stable_sort(keys.begin(), keys.end(), [](const SRowKey &a, const SRowKey &b) {
            if (a.m_length != b.m_length)
                return a.m_length < b.m_length;
            if (const int c = CompareNames(a.m_first, b.m_first); c != 0)
                return c < 0;
            if (const int c = CompareNames(a.m_second, b.m_second); c != 0)
                return c < 0;
            if (const int c = CompareNumbers(a.m_number, b.m_number); c != 0)
                return c < 0;
            return CompareNames(a.m_third, b.m_third) < 0;
        });
        for (size_t i = 0; i < keys.size(); ++i)
            sorted[i] = keys[i].m_row;
    }
    for (size_t i = 0; i < rows.size(); ++i)
        order[static_cast<size_t>(rows[i])] = sorted[i];
    return order;
}
