// The player window's side of the playlist window: the few members and the
// button image the playlist window reaches through IPlaylistHost.
#include "app/PlayerDlg.h"

#include "platform/res/Resources.h"
#include "widgets/BitmapStatic.h"

namespace
{
constexpr int kPlaylistButton = 1010;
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
    // With the skin image in place: m_imgList.ClearLatch(); m_imgList.SetOffImage(151, 'L');
    if (CBitmapStatic *button = Control(kPlaylistButton))
        button->SetBitmap(LoadResourceBitmap(kPlaylistButtonOff));
}
