#include "app/PlayerDlg.h"

#include "trackinfo/TrackInfo.h"

// Reads the file's frames and tag into the track-information fields. A file
// that cannot be opened keeps the previous bitrate and genre.
void CPlayerDlg::LoadTrackInfo(const std::string &path)
{
    ::LoadTrackInfo(path, m_info);
}
