#pragma once
// A two-state bitmap toggle: an off and an on picture, which the owner picks
// by its own mode flag, and a hover picture for each state of the image's own
// latch. A left press flips the latch, shows the on picture and tells the
// owner, which flips (or refuses to flip) its mode; a refusing owner calls
// ClearLatch. Off and on pictures load once each, on first use, under a kind
// letter (L, O, R or S) that names the mode shown. GUI thread only.

#include "widgets/Bitmap.h"
#include "widgets/StaticControl.h"

#include <array>

class CSkinImage : public CStaticControl
{
    Q_OBJECT
public:
    explicit CSkinImage(QWidget *parent = nullptr);

    // Loads the off picture under a letter not used yet, then shows it. For
    // any other letter, the one already loaded is shown.
    void SetOffImage(int bitmapId, char kind);
    // Loads the on picture under a letter whose off picture is loaded, then
    // shows the on picture (empty until loaded).
    void SetOnImage(int bitmapId, char kind);
    // True when both loaded; the shown picture does not change.
    bool LoadHoverImages(int hoverOffId, int hoverOnId);
    // Flips the latch and shows the on picture, either way.
    void Toggle();
    // Releases the latch; the shown picture stays.
    void ClearLatch() { m_latched = 0; }

    int m_latched = 0;
    std::array<int, 4> m_loadState{}; // for L, O, R and S: 0 none, 1 off loaded, 2 on loaded too
    CBitmap m_bmpOff;
    CBitmap m_bmpOn;
    CBitmap m_bmpHoverOff;
    CBitmap m_bmpHoverOn;

protected:
    void OnPress(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    static int KindIndex(char kind);
};
