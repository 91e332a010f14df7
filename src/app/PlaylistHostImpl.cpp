// The player window's side of the playlist window: the few members and the
// button image the playlist window reaches through IPlaylistHost.
#include "app/PlayerDlg.h"


namespace
{
constexpr int kPlaylistButtonOff = 151;
} // namespace

void CPlayerDlg::SetPlaylistShown(int shown)
{
    m_playlistShown = shown;
}

void CPlayerDlg::SetCurrentPath(const std::string &path)
{
    m_currentPath = path;
}

void CPlayerDlg::ReleasePlaylistButton()
{
    m_imgList.ClearLatch();
    m_imgList.SetOffImage(kPlaylistButtonOff, 'L');
}
