#pragma once
// The Edit Track dialog: shows what the player knows of its current track,
// the tag's fields, the genre and the frame report, built from dialog table
// 170. It changes nothing: the fields are read-only (their text can be
// selected and copied), and "Ok" and the close box close it as Cancel does.
// GUI thread only.

#include "platform/res/ResourceIds.h"
#include "trackinfo/TrackInfo.h"

#include <QDialog>

class QComboBox;

class CEditTrackDlg : public QDialog
{
    Q_OBJECT
  public:
    static constexpr int kResourceId = kDialogEditTrack;
    static constexpr int kTitle = kControlTrackTitle, kArtist = kControlTrackArtist, kAlbum = kControlTrackAlbum,
                         kYear = kControlTrackYear, kGenre = kControlTrackGenre;
    static constexpr int kComment = kControlTrackComment, kOk = kControlTrackOk, kReport = kControlTrackReport,
                         kTrack = kControlTrackNumber;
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
