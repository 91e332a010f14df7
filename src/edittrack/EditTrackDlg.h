#pragma once
// The Edit Track dialog: shows what the player knows of its current track,
// the tag's fields, the genre and the frame report, built from dialog table
// 170. It changes nothing: the fields are read-only (their text can be
// selected and copied), and "Ok" and the close box close it as Cancel does.
// GUI thread only.

#include "trackinfo/TrackInfo.h"

#include <QDialog>

class QComboBox;

class CEditTrackDlg : public QDialog
{
    Q_OBJECT
  public:
    static constexpr int kResourceId = 170;
    static constexpr int kTitle = 1024, kArtist = 1026, kAlbum = 1027, kYear = 1028, kGenre = 1029;
    static constexpr int kComment = 1030, kOk = 1031, kReport = 1038, kTrack = 1040;
    static constexpr int kFontPoints = 8;

    // info is the player's; it is read once, here, and not kept.
    explicit CEditTrackDlg(const CTrackInfo &info, QWidget *parent = nullptr);

    QComboBox *GenreCombo() const { return m_genreCombo; }
    // The text a field shows, by control id (empty for an unknown id).
    QString FieldText(int id) const;

  private:
    void OnInitDialog(const CTrackInfo &info);

    QComboBox *m_genreCombo = nullptr;
};
