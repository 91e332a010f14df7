/*
 * Derives a palette from a base colour and paints a shaded bar with it. The pens hold copies of
 * the colours, so CreatePens has to follow DeriveColors whenever the base changes. DrawBar fills
 * the rectangle first and then strokes over it, so a later stroke wins where two meet. Its
 * coordinates rely on LineTo leaving out the end point and on the next LineTo starting there.
 */
#include "slider/BevelPainter.h"

CBevelPainter::CBevelPainter()
{
    DeriveColors();
    CreatePens();
}

CBevelPainter::~CBevelPainter() = default;

void CBevelPainter::SetBaseColor(ColorRef color)
{
    m_baseColor = color;
    DeriveColors();
    CreatePens();
}

ColorRef CBevelPainter::Lighter(ColorRef color, int step)
{
    // A channel moves by the full step or not at all, it is not clamped: with a step of 51, 204
    // becomes 255 but 205 stays 205.
    auto up = [step](int x) { return x + step <= 255 ? x + step : x; };
    return Rgb(up(RedOf(color)), up(GreenOf(color)), up(BlueOf(color)));
}

ColorRef CBevelPainter::Darker(ColorRef color, int step)
{
    auto down = [step](int x) { return x >= step ? x - step : x; };
    return Rgb(down(RedOf(color)), down(GreenOf(color)), down(BlueOf(color)));
}

void CBevelPainter::DeriveColors()
{
    // Each shade builds on the one before. The default base (0, 100, 0) gives (51, 151, 51), (102,
    // 202, 102) and (153, 253, 153) upwards; downwards it gives (0, 49, 0) twice, as 49 is less
    // than the step.
    m_lightColor = Lighter(m_baseColor, kStep);
    m_lighterColor = Lighter(m_lightColor, kStep);
    m_lightestColor = Lighter(m_lighterColor, kStep);
    m_darkColor = Darker(m_baseColor, kStep);
    m_darkerColor = Darker(m_darkColor, kStep);
    m_dkShadowColor = GetSysColor(ESysColor::DkShadow3D);
    m_shadowColor = GetSysColor(ESysColor::BtnShadow);
    // Halfway from the shadow towards the dark shadow; an odd negative
    // difference is floored by the arithmetic shift.
    auto mid = [](int s, int d) { return (s + ((d - s) >> 1)) & 0xFF; };
    // For example, a shadow channel of 160 and a dark shadow channel of 105 differ by -55, which
    // shifts to -28 and gives 132.
    m_midShadowColor =
        Rgb(mid(RedOf(m_shadowColor), RedOf(m_dkShadowColor)), mid(GreenOf(m_shadowColor), GreenOf(m_dkShadowColor)),
            mid(BlueOf(m_shadowColor), BlueOf(m_dkShadowColor)));
}

void CBevelPainter::CreatePens()
{
    m_penLight = {m_lightColor, 1};
    m_penLighter = {m_lighterColor, 1};
    m_penBase = {m_baseColor, 1};
    m_penDark = {m_darkColor, 1};
    m_penDarker = {m_darkerColor, 1};
    m_penMidShadow = {m_midShadowColor, 1};
    m_penShadow = {m_shadowColor, 1};
}

void CBevelPainter::DrawBar(COffscreenDC &dc, const SRect &rect) const
{
    const int Lf = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
    // A bar of no width paints nothing, not even its shadow columns.
    if (R == Lf)
        return;
    dc.FillSolidRect(rect, m_lightestColor);
    const SPen previous = dc.SelectPen(m_penLight);
    auto line = [&dc](int x0, int y0, int x1, int y1) {
        dc.MoveTo(x0, y0);
        dc.LineTo(x1, y1);
    };

    line(Lf + 2, B - 4, R - 2, B - 4);
    line(Lf + 2, T + 2, R - 2, T + 2);
    dc.SetPixel(Lf + 1, B - 3, m_lightColor);
    dc.SetPixel(Lf + 1, T + 1, m_lightColor);

    dc.SelectPen(m_penLighter);
    line(Lf + 2, B - 5, R - 3, B - 5);
    // Goes on from (R - 3, B - 5), the pixel the row before left out, so the corner is drawn once
    // and without a gap.
    dc.LineTo(R - 3, T + 3);
    dc.LineTo(Lf + 1, T + 3);
    dc.SetPixel(Lf + 1, B - 4, m_lighterColor);
    dc.SetPixel(Lf + 1, T + 2, m_lighterColor);

    dc.SelectPen(m_penBase);
    // The upward stroke stops short of T; the LineTo after it sets that corner pixel and the one
    // right of it.
    line(Lf, B - 1, Lf, T);
    dc.LineTo(Lf + 2, T);
    dc.SetPixel(Lf + 1, B - 2, m_baseColor);
    line(Lf + 2, B - 3, R - 2, B - 3);
    line(Lf + 2, T + 1, R - 1, T + 1);

    dc.SelectPen(m_penDark);
    line(Lf + 2, B - 2, R - 2, B - 2);
    dc.LineTo(R - 2, T + 1);
    line(Lf + 2, T, R, T);
    dc.SetPixel(Lf + 1, B - 1, m_darkColor);

    dc.SelectPen(m_penDarker);
    line(Lf + 2, B - 1, R - 1, B - 1);
    // Stops one row below T, so the corner (R - 1, T) keeps the dark shade set above.
    dc.LineTo(R - 1, T);

    dc.SelectPen(m_penMidShadow);
    // Both shadow columns lie outside rect: with a right of 50 they are columns 50 and 51, so the
    // surface has to cover them too.
    line(R, T, R, B);
    dc.SelectPen(m_penShadow);
    line(R + 1, T, R + 1, B);

    dc.SelectPen(previous);
}
