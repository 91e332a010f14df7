#pragma once
// The Edit Track dialog: shows what the player knows of its current track,
// the tag's fields, the genre and the frame report, built from dialog table
// 170. It changes nothing: the fields are read-only (their text can be
// selected and copied), and "Ok" and the close box close it as Cancel does.
// A file without an ID3v1 tag shows its ID3v2 tag's fields instead, marked
// "(from ID3v2)" beside the title. A file of another format than MPEG shows
// its own tag's fields and its format's report (TrackInfo.h's
// FillFormatInfo). GUI thread only.

#include "platform/res/ResourceIds.h"
#include "trackinfo/TrackDescription.h"
#include "trackinfo/TrackInfo.h"

#include <QDialog>

class QComboBox;
class QLabel;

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
    // The same, and where the file has no ID3v1 tag or is no MPEG file, the fields from the description.
    CEditTrackDlg(const CTrackInfo &info, const STrackDescription &description, QWidget *parent = nullptr);

    QComboBox *GenreCombo() const { return m_genreCombo; }
    // The text a field shows, by control id (empty for an unknown id).
    QString FieldText(int id) const;
    // The mark beside the title when the fields come from the ID3v2 tag; null otherwise.
    QLabel *FromId3v2Mark() const { return m_fromId3v2; }

  private:
    void OnInitDialog(const CTrackInfo &info);
    void AddHints(const CTrackInfo &info);
    void ShowDescription(const STrackDescription &description, bool markFromId3v2);

    QComboBox *m_genreCombo = nullptr;
    QLabel *m_fromId3v2 = nullptr;
};
