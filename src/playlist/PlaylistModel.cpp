/*
 * Keeps the playlist as string views into large text blocks, with a parallel vector of selection
 * flags and one current index. The views and flags must stay equal in length, and a block may be
 * freed only when no view points into it. Changes to the rows are announced to the observers
 * before and after they happen, selection changes only after. Deleting leaves dead bytes in the
 * blocks, counted as stored minus live, until compaction copies the live text together. Reasons
 * for unplayable entries are kept apart, keyed by path, and changing them notifies nobody.
 */
#include "playlist/PlaylistModel.h"

#include <algorithm>
#include <new>

namespace
{

// Size of a block for texts added one at a time.
constexpr size_t kBlockSize = 64 * 1024;
// Dead text (of deleted entries) is dropped once it is this large and
// outweighs the live text.
constexpr size_t kCompactThreshold = 1024 * 1024;

} // namespace

void CPlaylistModel::AddObserver(IPlaylistObserver *observer)
{
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void CPlaylistModel::RemoveObserver(IPlaylistObserver *observer)
{
    std::erase(m_observers, observer);
}

std::string CPlaylistModel::GetEntryText(int index) const
{
    return std::string(GetEntryView(index));
}

// The view points into a text block, so it must not be kept across a deletion or a reset, which
// may free that block. An invalid index gives an empty view.
std::string_view CPlaylistModel::GetEntryView(int index) const
{
    return IsValid(index) ? m_texts[static_cast<size_t>(index)] : std::string_view();
}

bool CPlaylistModel::IsSelected(int index) const
{
    return IsValid(index) && m_selected[static_cast<size_t>(index)];
}

int CPlaylistModel::GetSelectedCount() const
{
    return static_cast<int>(std::count(m_selected.begin(), m_selected.end(), 1));
}

void CPlaylistModel::SetSelected(int index, bool on)
{
    if (!IsValid(index))
        return;
    const int oldCurrent = m_current;
    m_selected[static_cast<size_t>(index)] = on ? 1 : 0;
    if (on)
        m_current = index;
    // The range spans the old and new current entry so that both are refreshed: with entry 2
    // current, selecting 7 reports 2 to 7. Unselecting leaves the current entry where it was.
    NotifyChanged(PlaylistChange::Kind::Selection, std::min(index, oldCurrent), std::max(index, oldCurrent));
}

void CPlaylistModel::SetCurrent(int index)
{
    if (!IsValid(index) || index == m_current)
        return;
    const int oldCurrent = m_current;
    m_current = index;
    NotifyChanged(PlaylistChange::Kind::Selection, std::min(index, oldCurrent), std::max(index, oldCurrent));
}

int CPlaylistModel::AddEntry(std::string_view text)
{
    return InsertEntry(GetCount(), text);
}

int CPlaylistModel::InsertEntry(int index, std::string_view text)
{
    if (index < 0 || index > GetCount() || !Storable(text))
        return -1;
    std::string_view stored;
    try {
        // Room first everywhere, so the inserts below cannot fail half way; grown by half, not by one, so
        // that a hand-over of many entries stays linear.
        if (m_texts.size() == m_texts.capacity())
            m_texts.reserve(m_texts.size() + m_texts.size() / 2 + 16);
        if (m_selected.size() == m_selected.capacity())
            m_selected.reserve(m_selected.size() + m_selected.size() / 2 + 16);
        stored = Store(text);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    // Announced only after the allocations have succeeded, because an observer told that an
    // insertion begins must also be told that it ended.
    NotifyChanging(PlaylistChange::Kind::Inserted, index, index);
    const auto at = static_cast<ptrdiff_t>(index);
    m_texts.insert(m_texts.begin() + at, stored);
    m_selected.insert(m_selected.begin() + at, 0);
    m_liveBytes += stored.size();
    // The current index follows its entry: if 3 is current, inserting at 3 makes it 4, while
    // inserting at 4 leaves it. The first entry of an empty list becomes current.
    if (m_current < 0)
        m_current = 0;
    else if (index <= m_current)
        ++m_current;
    NotifyChanged(PlaylistChange::Kind::Inserted, index, index);
    return index;
}

// Takes over the file's bytes as one block and points the new entries into it, so no text is
// copied per entry. If memory runs out, no entry is added and nobody is notified.
void CPlaylistModel::AddEntries(ListFileEntries entries)
{
    if (entries.spans.empty())
        return;
    const int first = GetCount();
    const int last = first + static_cast<int>(entries.spans.size()) - 1;
    try {
        m_texts.reserve(m_texts.size() + entries.spans.size());
        m_selected.reserve(m_selected.size() + entries.spans.size());
        // Each block sits behind its own pointer, so growing m_blocks moves no text, not even a
        // short one held inside the string object itself.
        m_blocks.reserve(m_blocks.size() + 1);
        m_blocks.push_back(std::make_unique<std::string>(std::move(entries.bytes)));
    } catch (const std::bad_alloc &) {
        return;
    }
    const std::string &block = *m_blocks.back();
    // The whole block counts as stored but only the spans as live, so bytes between the spans are
    // dead from the start.
    m_storedBytes += block.size();
    NotifyChanging(PlaylistChange::Kind::Inserted, first, last);
    for (const ListFileEntries::Span &span : entries.spans) {
        m_texts.emplace_back(block.data() + span.offset, span.size);
        m_liveBytes += span.size;
    }
    m_selected.resize(m_texts.size(), 0);
    if (m_current < 0)
        m_current = 0;
    NotifyChanged(PlaylistChange::Kind::Inserted, first, last);
}

// Returns the number of entries left, or -1 for an invalid index.
int CPlaylistModel::DeleteEntry(int index)
{
    if (!IsValid(index))
        return -1;
    NotifyChanging(PlaylistChange::Kind::Removed, index, index);
    const auto at = static_cast<ptrdiff_t>(index);
    m_liveBytes -= m_texts[static_cast<size_t>(index)].size();
    m_texts.erase(m_texts.begin() + at);
    m_selected.erase(m_selected.begin() + at);
    if (index < m_current)
        --m_current;
    // Deleting the current entry passes the mark to the one after it, or to the new last one: with
    // five entries and 4 current, deleting 4 gives 3. Deleting the only entry gives -1.
    m_current = std::min(m_current, GetCount() - 1);
    // Done before the closing notification, so observers that read texts then get views into the
    // block that stays.
    CompactIfWasteful();
    NotifyChanged(PlaylistChange::Kind::Removed, index, index);
    return GetCount();
}

void CPlaylistModel::ResetList()
{
    NotifyChanging(PlaylistChange::Kind::Reset, -1, -1);
    m_texts.clear();
    m_selected.clear();
    m_blocks.clear();
    m_liveBytes = 0;
    m_storedBytes = 0;
    m_current = -1;
    NotifyChanged(PlaylistChange::Kind::Reset, -1, -1);
}

int CPlaylistModel::DeleteSelected()
{
    return DeleteRows(m_selected);
}

int CPlaylistModel::DeleteRows(const std::vector<char> &remove)
{
    const size_t count = m_texts.size();
    // Rows beyond the end of a shorter flag vector are kept. Flags are to be 0 or 1, as the search
    // below looks for 1; when it finds none, nobody is notified.
    const size_t flags = std::min(count, remove.size());
    if (std::find(remove.begin(), remove.begin() + static_cast<ptrdiff_t>(flags), 1) ==
        remove.begin() + static_cast<ptrdiff_t>(flags))
        return 0;
    // Scattered rows are reported as a single reset rather than as one removal each.
    NotifyChanging(PlaylistChange::Kind::Reset, -1, -1);
    size_t kept = 0;
    size_t removedBytes = 0;
    // Drops by one for each removed row above the current one. With six rows and 4 current,
    // removing 1 and 4 gives 3, which is where old row 5, the next survivor, now stands.
    int current = m_current;
    for (size_t i = 0; i < count; ++i) {
        if (i < flags && remove[i]) {
            removedBytes += m_texts[i].size();
            if (static_cast<int>(i) < m_current)
                --current;
            continue;
        }
        // DeleteSelected passes m_selected itself as the flags. That works because writes land at
        // kept, below i, and so never touch a flag still to be read.
        if (kept != i) {
            m_texts[kept] = m_texts[i];
            m_selected[kept] = m_selected[i];
        }
        ++kept;
    }
    const int removed = static_cast<int>(count - kept);
    m_liveBytes -= removedBytes;
    m_texts.resize(kept);
    m_selected.resize(kept);
    m_current = kept == 0 ? -1 : std::min(current, static_cast<int>(kept) - 1);
    CompactIfWasteful();
    NotifyChanged(PlaylistChange::Kind::Reset, -1, -1);
    return removed;
}

// order[i] is the old index of the entry that goes to row i, and each old index must occur exactly
// once. For A, B, C the order 2, 0, 1 gives C, A, B, and a current index of 0 becomes 1.
bool CPlaylistModel::Reorder(const std::vector<int> &order)
{
    if (order.size() != m_texts.size())
        return false;
    std::vector<char> seen(order.size(), 0);
    for (int old : order) {
        if (!IsValid(old) || seen[static_cast<size_t>(old)])
            return false;
        seen[static_cast<size_t>(old)] = 1;
    }
    std::vector<std::string_view> texts;
    std::vector<char> selected;
    try {
        texts.reserve(order.size());
        selected.reserve(order.size());
    } catch (const std::bad_alloc &) {
        return false;
    }
    // The new vectors have their room by now, so a refused order or a lack of memory there leaves
    // the list unchanged and unannounced.
    NotifyChanging(PlaylistChange::Kind::Reset, -1, -1);
    int current = m_current;
    for (size_t i = 0; i < order.size(); ++i) {
        const auto old = static_cast<size_t>(order[i]);
        texts.push_back(m_texts[old]);
        selected.push_back(m_selected[old]);
        if (order[i] == m_current)
            current = static_cast<int>(i);
    }
    m_texts = std::move(texts);
    m_selected = std::move(selected);
    m_current = current;
    NotifyChanged(PlaylistChange::Kind::Reset, -1, -1);
    return true;
}

// Both ends are included, may come in either order and are clamped: 7 to 3 in a list of five
// selects 3 and 4. The current entry does not move. An exclusive call clears the other flags even
// when the range misses the list.
void CPlaylistModel::SelectRange(int first, int last, bool exclusive)
{
    if (m_texts.empty())
        return;
    if (first > last)
        std::swap(first, last);
    first = std::max(first, 0);
    last = std::min(last, GetCount() - 1);
    if (exclusive)
        std::fill(m_selected.begin(), m_selected.end(), 0);
    for (int i = first; i <= last; ++i)
        m_selected[static_cast<size_t>(i)] = 1;
    if (exclusive)
        NotifyChanged(PlaylistChange::Kind::Selection, 0, GetCount() - 1);
    else if (first <= last)
        NotifyChanged(PlaylistChange::Kind::Selection, first, last);
}

void CPlaylistModel::SelectAll()
{
    if (m_texts.empty())
        return;
    std::fill(m_selected.begin(), m_selected.end(), 1);
    m_current = GetCount() - 1;
    NotifyChanged(PlaylistChange::Kind::Selection, 0, GetCount() - 1);
}

void CPlaylistModel::InvertSelection()
{
    if (m_texts.empty())
        return;
    // The current entry ends on the last one that became selected: flags 1, 0, 1, 0 turn into 0,
    // 1, 0, 1 and make 3 current. If none became selected, it stays.
    for (size_t i = 0; i < m_selected.size(); ++i) {
        m_selected[i] = m_selected[i] ? 0 : 1;
        if (m_selected[i])
            m_current = static_cast<int>(i);
    }
    NotifyChanged(PlaylistChange::Kind::Selection, 0, GetCount() - 1);
}

void CPlaylistModel::UnselectAll()
{
    if (m_texts.empty())
        return;
    std::fill(m_selected.begin(), m_selected.end(), 0);
    NotifyChanged(PlaylistChange::Kind::Selection, 0, GetCount() - 1);
}

std::string_view CPlaylistModel::Store(std::string_view text)
{
    if (text.empty())
        return {};
    std::string *block = m_blocks.empty() ? nullptr : m_blocks.back().get();
    // Only the last block is filled further; room left in earlier ones stays unused. A text larger
    // than kBlockSize gets a block of its own size.
    if (!block || block->capacity() - block->size() < text.size()) {
        m_blocks.reserve(m_blocks.size() + 1);
        auto fresh = std::make_unique<std::string>();
        fresh->reserve(std::max(kBlockSize, text.size()));
        block = fresh.get();
        m_blocks.push_back(std::move(fresh));
    }
    // Within capacity, so the block's bytes do not move.
    const size_t offset = block->size();
    block->append(text);
    m_storedBytes += text.size();
    // Cut from a view of the block, since substr on the string itself would return a temporary
    // copy that dies here.
    return std::string_view(*block).substr(offset, text.size());
}

void CPlaylistModel::CompactIfWasteful()
{
    // Both limits must be reached: 1.8 MB dead beside 1.2 MB live is compacted, 2 MB dead beside 3
    // MB live is not.
    const size_t dead = m_storedBytes - m_liveBytes;
    if (dead < kCompactThreshold || dead < m_liveBytes)
        return;
    try {
        auto block = std::make_unique<std::string>();
        // Reserving all live bytes first keeps the block from moving while views into it are being
        // collected.
        block->reserve(m_liveBytes);
        std::vector<std::string_view> texts;
        texts.reserve(m_texts.size());
        for (std::string_view text : m_texts) {
            const size_t offset = block->size();
            block->append(text);
            texts.emplace_back(block->data() + offset, text.size());
        }
        // The old blocks go only once every text is copied. Clearing keeps the vector's capacity,
        // so the push that follows needs no memory and cannot fail.
        m_blocks.clear();
        m_blocks.push_back(std::move(block));
        m_texts = std::move(texts);
        m_storedBytes = m_liveBytes;
    } catch (const std::bad_alloc &) {
        // Keeping the dead text costs only memory.
    }
}

// Observers are called straight from m_observers, so one must not add or remove observers from
// inside its callback.
void CPlaylistModel::NotifyChanging(PlaylistChange::Kind kind, int first, int last)
{
    const PlaylistChange change{kind, first, last};
    for (IPlaylistObserver *observer : m_observers)
        observer->OnPlaylistChanging(change);
}

void CPlaylistModel::NotifyChanged(PlaylistChange::Kind kind, int first, int last)
{
    const PlaylistChange change{kind, first, last};
    for (IPlaylistObserver *observer : m_observers)
        observer->OnPlaylistChanged(change);
}

// Returns true only when the reason is new or differs from the one held, so a caller can tell
// whether anything changed.
bool CPlaylistModel::SetEntryProblem(std::string_view path, const std::string &reason)
{
    auto [it, added] = m_problems.try_emplace(std::string(path), reason);
    if (!added && it->second == reason)
        return false;
    it->second = reason;
    return true;
}

bool CPlaylistModel::ClearEntryProblem(std::string_view path)
{
    // The empty check spares building a string key when no problems are recorded.
    if (m_problems.empty())
        return false;
    return m_problems.erase(std::string(path)) > 0;
}

// Returns null when the path has no problem. The pointer leads into m_problems, so use it before
// the problems change again.
const std::string *CPlaylistModel::EntryProblem(std::string_view path) const
{
    if (m_problems.empty())
        return nullptr;
    const auto it = m_problems.find(std::string(path));
    return it == m_problems.end() ? nullptr : &it->second;
}
