#include "playlist/PlaylistModel.h"

#include <algorithm>
#include <new>

void CPlaylistModel::AddObserver(IPlaylistObserver *observer)
{
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void CPlaylistModel::RemoveObserver(IPlaylistObserver *observer)
{
    std::erase(m_observers, observer);
}

const std::string &CPlaylistModel::GetEntryText(int index) const
{
    static const std::string kNone;
    return IsValid(index) ? m_texts[static_cast<size_t>(index)] : kNone;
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

int CPlaylistModel::AddEntry(std::string text)
{
    return InsertEntry(GetCount(), std::move(text));
}

int CPlaylistModel::InsertEntry(int index, std::string text)
{
    if (index < 0 || index > GetCount())
        return -1;
    try {
        // Room first in both vectors, so the inserts below cannot fail half way.
        m_texts.reserve(m_texts.size() + 1);
        m_selected.reserve(m_selected.size() + 1);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    NotifyChanging(PlaylistChange::Kind::Inserted, index, index);
    const auto at = static_cast<ptrdiff_t>(index);
    m_texts.insert(m_texts.begin() + at, std::move(text));
    m_selected.insert(m_selected.begin() + at, 0);
    if (m_current < 0)
        m_current = 0;
    else if (index <= m_current)
        ++m_current;
    NotifyChanged(PlaylistChange::Kind::Inserted, index, index);
    return index;
}

void CPlaylistModel::AddEntries(std::vector<std::string> texts)
{
    if (texts.empty())
        return;
    const int first = GetCount();
    const int last = first + static_cast<int>(texts.size()) - 1;
    try {
        m_texts.reserve(m_texts.size() + texts.size());
        m_selected.reserve(m_selected.size() + texts.size());
    } catch (const std::bad_alloc &) {
        return;
    }
    NotifyChanging(PlaylistChange::Kind::Inserted, first, last);
    if (m_texts.empty())
        m_texts = std::move(texts);
    else
        std::move(texts.begin(), texts.end(), std::back_inserter(m_texts));
    m_selected.resize(m_texts.size(), 0);
    if (m_current < 0)
        m_current = 0;
    NotifyChanged(PlaylistChange::Kind::Inserted, first, last);
}

int CPlaylistModel::DeleteEntry(int index)
{
    if (!IsValid(index))
        return -1;
    NotifyChanging(PlaylistChange::Kind::Removed, index, index);
    const auto at = static_cast<ptrdiff_t>(index);
    m_texts.erase(m_texts.begin() + at);
    m_selected.erase(m_selected.begin() + at);
    if (index < m_current)
        --m_current;
    m_current = std::min(m_current, GetCount() - 1);
    NotifyChanged(PlaylistChange::Kind::Removed, index, index);
    return GetCount();
}

void CPlaylistModel::ResetList()
{
    NotifyChanging(PlaylistChange::Kind::Reset, -1, -1);
    m_texts.clear();
    m_selected.clear();
    m_current = -1;
    NotifyChanged(PlaylistChange::Kind::Reset, -1, -1);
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
