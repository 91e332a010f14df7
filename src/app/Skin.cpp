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
    {1009, 146, 146, 148}, {1001, 141, 141, 140}, {1004, 134, 134, 133}, {1003, 132, 132, 131}, {1002, 138, 138, 137},
    {1005, 136, 136, 135}, {1007, 143, 143, 142}, {1008, 144, 144, 145}, {1023, 169, 169, 168},
};

struct SImageBitmaps {
    int m_id, m_hoverOff, m_hoverOn, m_off, m_on;
    char m_kind;
};
constexpr SImageBitmaps kImageBitmaps[] = {
    {1010, 152, 150, 151, 149, 'L'},
    {1021, 158, 157, 155, 156, 'R'},
    {1022, 162, 160, 161, 159, 'S'},
    {1041, 178, 176, 177, 175, 'O'},
};

constexpr int kTitleSpeed = 500; // 50 pixels a second
constexpr int kTitleBackground = 0 | 127 << 8 | 127 << 16;
} // namespace

CStaticControl *CPlayerDlg::SkinControl(int id)
{
    switch (id) {
    case 1041:
        return &m_imgRepeatOne;
    case 1023:
        return &m_display;
    case kTitleControl:
        return &m_titleLabel;
    case 1022:
        return &m_imgShuffle;
    case 1021:
        return &m_imgRepeatAll;
    case 1010:
        return &m_imgList;
    case 1009:
        return &m_btnMinimize;
    case 1008:
        return &m_btnPower;
    case 1007:
        return &m_btnEject;
    case 1001:
        return &m_btnNext;
    case 1002:
        return &m_btnStop;
    case 1005:
        return &m_btnPrev;
    case 1003:
        return &m_btnPause;
    case 1004:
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
    m_titleLabel.RemoveAll();
    m_titleLabel.AddText(text, 0, -1);
}

// Transport buttons back to normal; each mode image as its mode flag says,
// whatever its own latch says.
void CPlayerDlg::RefreshPictures()
{
    for (CSkinButton *button :
         {&m_btnPlay, &m_btnNext, &m_btnPower, &m_btnEject, &m_btnPause, &m_btnPrev, &m_btnStop, &m_btnMinimize})
        button->ShowNormal();
    const int flags[] = {m_playlistShown, m_repeatAll, m_shuffle, m_repeatOne};
    for (std::size_t n = 0; n < std::size(kImageBitmaps); ++n) {
        const SImageBitmaps &i = kImageBitmaps[n];
        auto *image = static_cast<CSkinImage *>(SkinControl(i.m_id));
        if (flags[n])
            image->SetOnImage(i.m_on, i.m_kind);
        else
            image->SetOffImage(i.m_off, i.m_kind);
    }
}
