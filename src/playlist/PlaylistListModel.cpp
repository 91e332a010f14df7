/*
 * Turns the playlist's two-step notifications into the paired begin and end calls Qt views rely
 * on: the first step comes while the old rows still stand, the second once the new ones do. The
 * object observes the playlist from constructor to destructor, so the playlist must outlive it.
 */
#include "playlist/PlaylistListModel.h"

#include "widgets/DisplayText.h"

#include <QBrush>
#include <QPalette>

CPlaylistListModel::CPlaylistListModel(CPlaylistModel &model) : m_model(model)
{
    m_model.AddObserver(this);
}

CPlaylistListModel::~CPlaylistListModel()
{
    m_model.RemoveObserver(this);
}

int CPlaylistListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : m_model.GetCount();
}

QVariant CPlaylistListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_model.GetCount())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText(m_model.GetEntryText(row));
    case Qt::BackgroundRole:
        // An invalid QVariant leaves the view its own colours for unselected rows.
        return m_model.IsSelected(row) ? QVariant(QPalette().brush(QPalette::Highlight)) : QVariant();
    case Qt::ForegroundRole:
        return m_model.IsSelected(row) ? QVariant(QPalette().brush(QPalette::HighlightedText)) : QVariant();
    default:
        return {};
    }
}

void CPlaylistListModel::OnPlaylistChanging(const PlaylistChange &change)
{
    switch (change.kind) {
    case PlaylistChange::Kind::Reset:
        beginResetModel();
        break;
    case PlaylistChange::Kind::Inserted:
        beginInsertRows({}, change.first, change.last);
        break;
    case PlaylistChange::Kind::Removed:
        beginRemoveRows({}, change.first, change.last);
        break;
    // Selection changes move no rows, so Qt needs no begin call for them.
    case PlaylistChange::Kind::Selection:
        break;
    }
}

void CPlaylistListModel::OnPlaylistChanged(const PlaylistChange &change)
{
    switch (change.kind) {
    case PlaylistChange::Kind::Reset:
        endResetModel();
        break;
    case PlaylistChange::Kind::Inserted:
        endInsertRows();
        break;
    case PlaylistChange::Kind::Removed:
        endRemoveRows();
        break;
    case PlaylistChange::Kind::Selection:
        // A range that names no proper rows, such as one starting at -1, refreshes the whole list
        // instead.
        if (change.first >= 0 && change.last >= change.first)
            emit dataChanged(index(change.first), index(change.last));
        else if (m_model.GetCount() > 0)
            emit dataChanged(index(0), index(m_model.GetCount() - 1));
        break;
    }
}
