#pragma once
// The playlist model as a Qt list model, so that a list view shows it: one row
// per entry, its path as display text, selected entries highlighted. The
// playlist model stays the only place of the entries and their flags.

#include "playlist/PlaylistModel.h"

#include <QAbstractListModel>

class CPlaylistListModel : public QAbstractListModel, private IPlaylistObserver {
    Q_OBJECT
public:
    explicit CPlaylistListModel(CPlaylistModel &model);
    ~CPlaylistListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    void OnPlaylistChanging(const PlaylistChange &change) override;
    void OnPlaylistChanged(const PlaylistChange &change) override;

    CPlaylistModel &m_model;
};
