#pragma once
// Paints the readouts' value bar as a rounded, shaded rod: from one base
// colour it derives lighter and darker shades and two shadow colours of the
// desktop, keeps a pen for each shade it draws with, and strokes the rod one
// line at a time.

#include "slider/OffscreenDC.h"
#include "slider/SystemColors.h"

class CBevelPainter
{
  public:
    static constexpr int kStep = 51; // a fifth of 255

    CBevelPainter();
    virtual ~CBevelPainter();

    // Derives the shades and pens afresh; the desktop's shadow colours are
    // read here and at construction only.
    void SetBaseColor(ColorRef color);
    // Paints the rod into rect (right: the first column right of the fill),
    // with its two shadow columns right of it. Leaves the selected pen as it
    // found it.
    void DrawBar(COffscreenDC &dc, const SRect &rect) const;

    // Each of red, green and blue moves by step when it stays within 0..255,
    // else it stays.
    static ColorRef Lighter(ColorRef color, int step);
    static ColorRef Darker(ColorRef color, int step);

    ColorRef m_baseColor = Rgb(0, 100, 0);
    ColorRef m_lightColor = 0;
    ColorRef m_lighterColor = 0;
    ColorRef m_lightestColor = 0;
    ColorRef m_darkColor = 0;
    ColorRef m_darkerColor = 0;
    ColorRef m_dkShadowColor = 0;
    ColorRef m_midShadowColor = 0;
    ColorRef m_shadowColor = 0;
    SPen m_penBase, m_penLight, m_penLighter, m_penDark, m_penDarker, m_penMidShadow, m_penShadow;

  private:
    void DeriveColors();
    void CreatePens();
};
