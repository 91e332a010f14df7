#include "app/PlayerDlg.h"

#include "trackinfo/TagTitle.h"
#include "trackinfo/TrackInfo.h"

// Reads the file's frames and tag into the track-information fields. A file
// that cannot be opened keeps the previous bitrate and genre. The title to
// scroll falls back to the ID3v2 title, then to the file's name.
void CPlayerDlg::LoadTrackInfo(const std::string &path)
{
    ::LoadTrackInfo(path, m_info);
    m_scrollTitle = ScrollingTitle(m_info.m_infoTitle, path);
}
