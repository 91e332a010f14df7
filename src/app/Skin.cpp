// The player window's skin: the widgets bound to the controls of its dialog
// table, their bitmaps, the scrolling title, and the pictures that follow the
// player's play modes.
#include "app/PlayerDlg.h"

#include <QMouseEvent>
#include <QPalette>

namespace
{
struct SButtonBitmaps {
    int m_id, m_normal, m_up, m_pressed;
};
// In the order they load.
constexpr SButtonBitmaps kButtonBitmaps[] = {
    {kControlMinimize, kBitmapMinimize, kBitmapMinimize, kBitmapMinimizeDown},
    {kControlNext, kBitmapNext, kBitmapNext, kBitmapNextDown},
    {kControlPlay, kBitmapPlay, kBitmapPlay, kBitmapPlayDown},
    {kControlPause, kBitmapPause, kBitmapPause, kBitmapPauseDown},
    {kControlStop, kBitmapStop, kBitmapStop, kBitmapStopDown},
    {kControlPrevious, kBitmapPrevious, kBitmapPrevious, kBitmapPreviousDown},
    {kControlEject, kBitmapEject, kBitmapEject, kBitmapEjectDown},
    {kControlPower, kBitmapPower, kBitmapPower, kBitmapPowerDown},
    {kControlDisplay, kBitmapDisplay, kBitmapDisplay, kBitmapDisplayDown},
};

struct SImageBitmaps {
    int m_id, m_hoverOff, m_hoverOn, m_off, m_on;
    char m_kind;
};
constexpr SImageBitmaps kImageBitmaps[] = {
    {kControlPlaylist, kBitmapListHoverOff, kBitmapListHoverOn, kBitmapListOff, kBitmapListOn, 'L'},
    {kControlRepeatAll, kBitmapRepeatAllHoverOff, kBitmapRepeatAllHoverOn, kBitmapRepeatAllOff, kBitmapRepeatAllOn, 'R'},
    {kControlShuffle, kBitmapShuffleHoverOff, kBitmapShuffleHoverOn, kBitmapShuffleOff, kBitmapShuffleOn, 'S'},
    {kControlRepeatOne, kBitmapRepeatOneHoverOff, kBitmapRepeatOneHoverOn, kBitmapRepeatOneOff, kBitmapRepeatOneOn,
     'O'},
};

constexpr int kTitleSpeed = 500; // 50 pixels a second
constexpr int kTitleBackground = 0 | 127 << 8 | 127 << 16;
} // namespace

CStaticControl *CPlayerDlg::SkinControl(int id)
{
    switch (id) {
    case kControlRepeatOne:
        return &m_imgRepeatOne;
    case kControlDisplay:
        return &m_display;
    case kControlTitle:
        return &m_titleLabel;
    case kControlShuffle:
        return &m_imgShuffle;
    case kControlRepeatAll:
        return &m_imgRepeatAll;
    case kControlPlaylist:
        return &m_imgList;
    case kControlMinimize:
        return &m_btnMinimize;
    case kControlPower:
        return &m_btnPower;
    case kControlEject:
        return &m_btnEject;
    case kControlNext:
        return &m_btnNext;
    case kControlStop:
        return &m_btnStop;
    case kControlPrevious:
        return &m_btnPrev;
    case kControlPause:
        return &m_btnPause;
    case kControlPlay:
        return &m_btnPlay;
    default:
        return nullptr;
    }
}

void CPlayerDlg::LoadSkin()
{
    // The one pixel the strip leaves at the window's right and bottom edges is
    // the frame's dark line; moves over the background refresh the pictures.
    QPalette frame = palette();
    frame.setColor(QPalette::Window, Qt::black);
    setPalette(frame);
    setMouseTracking(true);

    for (const SButtonBitmaps &b : kButtonBitmaps)
        static_cast<CSkinButton *>(SkinControl(b.m_id))->LoadBitmaps(b.m_normal, b.m_up, b.m_pressed);
    for (const SImageBitmaps &i : kImageBitmaps)
        static_cast<CSkinImage *>(SkinControl(i.m_id))->LoadHoverImages(i.m_hoverOff, i.m_hoverOn);
    // Every mode is off now, so this loads each image's off picture, the one
    // the dialog shows already. An image whose mode came on before its first
    // refresh would otherwise never load its on picture while the mode lasts.
    RefreshPictures();
}

void CPlayerDlg::SetUpTitle()
{
    m_titleLabel.SetBackgroundColor(kTitleBackground);
    m_titleLabel.SetSpeed(kTitleSpeed);
    m_titleLabel.AddText(kTitle, 0, -1);
}

void CPlayerDlg::ShowTitle(const std::string &text)
{
    m_failureTimer.stop();
    m_titleLabel.RemoveAll();
    m_titleLabel.AddText(text, 0, -1);
}

namespace
{
// Long enough to read a short sentence as it scrolls past once.
constexpr int kFailureShownMs = 6000;
} // namespace

void CPlayerDlg::ShowFailure(const std::string &text)
{
    ShowTitle(text);
    m_failureTimer.setSingleShot(true);
    m_failureTimer.start(kFailureShownMs);
}

// Transport buttons back to normal; each mode image as its mode flag says,
// whatever its own latch says.
void CPlayerDlg::RefreshPictures()
{
    for (CSkinButton *button :
         {&m_btnPlay, &m_btnNext, &m_btnPower, &m_btnEject, &m_btnPause, &m_btnPrev, &m_btnStop, &m_btnMinimize})
        button->ShowNormal();
    const SPlayerState &state = State();
    const bool flags[] = {state.m_playlistShown, state.m_repeatAll, state.m_shuffle, state.m_repeatOne};
    for (std::size_t n = 0; n < std::size(kImageBitmaps); ++n) {
        const SImageBitmaps &i = kImageBitmaps[n];
        auto *image = static_cast<CSkinImage *>(SkinControl(i.m_id));
        if (flags[n])
            image->SetOnImage(i.m_on, i.m_kind);
        else
            image->SetOffImage(i.m_off, i.m_kind);
    }
}

CSkinButton &CPlayerDlg::Button(EControlId id)
{
    return *static_cast<CSkinButton *>(SkinControl(id));
}

CSkinImage &CPlayerDlg::ModeImage(EControlId id)
{
    return *static_cast<CSkinImage *>(SkinControl(id));
}
