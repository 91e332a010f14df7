// The readout's painting: seven-segment digits with dimmed unlit segments,
// the sunken value bar with its rod, and the raised frame, all drawn off
// screen and copied to the window once.
#include "slider/SkinSlider.h"

#include "slider/DisplayFormat.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace
{
// Segment masks of the characters that have segments.
int SegmentMask(char c)
{
    static constexpr int kDigits[] = {0xFC, 0x60, 0xDA, 0xF2, 0x66, 0xB6, 0xBE, 0xE0, 0xFE, 0xF6};
    if (c >= '0' && c <= '9')
        return kDigits[c - '0'];
    if (c == '-')
        return 0x02;
    return 0;
}

constexpr int kDecimalPoint = 256;
constexpr int kColon = 257;
constexpr int kGhost = 999;
} // namespace

void CSkinSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Paint(painter);
}

std::string CSkinSlider::PaddedText() const
{
    std::string text = m_displayText;
    if (m_minChars > 0 && static_cast<int>(text.size()) < m_minChars)
        text.insert(0, static_cast<std::size_t>(std::min(m_minChars - static_cast<int>(text.size()), kMaxFill)), ' ');
    return text;
}

void CSkinSlider::ComputeGeometry()
{
    int h = m_clientArea.bottom;
    if (m_showBar)
        h = h - m_barHeight + 2;
    const double u = h * 0.06;
    const double l = h * 0.35;
    m_unit = u < 1.0 ? 1 : Truncate(u);
    m_segmentLength = l < 1.0 ? 1 : Truncate(l);
    m_penWidth = m_unit;
    m_geometryValid = true;
}

void CSkinSlider::Paint(QPainter &target)
{
    const int width = std::max(0, this->width() - 2 * kFrameWidth);
    const int height = std::max(0, this->height() - 2 * kFrameWidth);
    m_clientArea = {0, 0, width, height};
    target.save();
    target.translate(kFrameWidth, kFrameWidth);
    {
        COffscreenDC dc(target, {-kFrameWidth, -kFrameWidth, width + kFrameWidth, height + kFrameWidth});
        dc.FillSolidRect(m_clientArea, m_backgroundColor);
        if (!m_geometryValid)
            ComputeGeometry();
        const int u = m_unit, L = m_segmentLength;
        const std::string text = PaddedText();
        int x = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (i > 0) {
                if (c == ':')
                    x += u + L;
                else if (text[i - 1] == ':')
                    x += L + 1;
                else
                    x += L + 4 * u;
            }
            if (x >= width)
                break; // cut off at the right edge
            if (m_ghostSegments && c != ':')
                DrawGlyph(dc, kGhost, x);
            if (c == '.')
                DrawGlyph(dc, kDecimalPoint, x);
            else if (c == ':')
                DrawGlyph(dc, kColon, x);
            else if (const int mask = SegmentMask(c))
                DrawGlyph(dc, mask, x);
        }
        if (m_showBar)
            DrawBarArea(dc);
        // Last: the frame covers whatever was drawn beyond the client area.
        DrawFrame(dc);
    }
    target.restore();
}

void CSkinSlider::DrawGlyph(COffscreenDC &dc, int code, int x)
{
    const int u = m_unit, L = m_segmentLength;
    ColorRef color = m_segmentColor;
    if (code == kGhost)
        color = Rgb(RedOf(color) / 3, GreenOf(color) / 3, BlueOf(color) / 3);
    else if (!isEnabled()) // dimmed: between the ghosts and the lit segments
        color = Rgb(RedOf(color) * 2 / 3, GreenOf(color) * 2 / 3, BlueOf(color) * 2 / 3);
    const SPen previous = dc.SelectPen({color, m_penWidth});
    auto stroke = [&dc](int x0, int y0, int x1, int y1) {
        dc.MoveTo(x0, y0);
        dc.LineTo(x1, y1);
    };
    if (code == kDecimalPoint) {
        stroke(x + 2 * u, 4 * u + 2 * L, x + L / 2, 4 * u + 2 * L);
    } else if (code == kColon) {
        stroke(x + 4 * u, L, x + L / 2 + 2 * u, L);
        stroke(x + 4 * u, u + 2 * L, x + L / 2 + 2 * u, u + 2 * L);
    } else {
        const int mask = code == kGhost ? 0xFE : code;
        if (mask & 0x80)
            stroke(x + 2 * u, u, x + L, u);
        if (mask & 0x40)
            stroke(x + u + L, 2 * u, x + u + L, 2 * u + L);
        if (mask & 0x20)
            stroke(x + u + L, 4 * u + L, x + u + L, 3 * u + 2 * L);
        if (mask & 0x10)
            stroke(x + 2 * u, 4 * u + 2 * L, x + L, 4 * u + 2 * L);
        if (mask & 0x08)
            stroke(x + u, 4 * u + L, x + u, 3 * u + 2 * L);
        if (mask & 0x04)
            stroke(x + u, 2 * u, x + u, 2 * u + L);
        if (mask & 0x02)
            stroke(x + 2 * u, 3 * u + L, x + L, 3 * u + L);
    }
    dc.SelectPen(previous);
}

void CSkinSlider::DrawBarArea(COffscreenDC &dc)
{
    const int W = m_clientArea.right;
    const int bottom = m_clientArea.bottom;
    const int top = bottom - m_barHeight;
    // A readout that cannot be used (no volume control) has its groove greyed out.
    dc.FillSolidRect({0, top, W, bottom}, GetSysColor(isEnabled() ? ESysColor::BtnFace : ESysColor::BtnShadow));
    dc.Draw3dRect(0, top, W, m_barHeight, GetSysColor(ESysColor::BtnShadow), GetSysColor(ESysColor::BtnHighlight));
    const long long range = std::llabs(static_cast<long long>(Truncate(m_rangeMax * 100.0f - m_rangeMin * 100.0f)));
    // An empty range (no length known yet, no usable mixer) shows no rod.
    if (range == 0)
        return;
    const float fill = static_cast<float>((m_value * 100.0f - m_rangeMin * 100.0f) *
                                          (static_cast<double>(W) / static_cast<double>(range)));
    // A value below the range shows no rod; one far above it is cut where
    // nothing of it would show anyway.
    const int right = std::min(Truncate(fill), W + 4);
    if (right <= 0)
        return;
    m_bar.DrawBar(dc, {0, top, right, bottom});
}

// The raised dialog frame around the client area.
void CSkinSlider::DrawFrame(COffscreenDC &dc)
{
    const int k = kFrameWidth;
    const int w = m_clientArea.right + 2 * k, h = m_clientArea.bottom + 2 * k;
    const ColorRef face = GetSysColor(ESysColor::BtnFace);
    dc.Draw3dRect(-k, -k, w, h, face, GetSysColor(ESysColor::DkShadow3D));
    dc.Draw3dRect(-k + 1, -k + 1, w - 2, h - 2, GetSysColor(ESysColor::BtnHighlight),
                  GetSysColor(ESysColor::BtnShadow));
    for (int ring = 2; ring < k; ++ring)
        dc.Draw3dRect(-k + ring, -k + ring, w - 2 * ring, h - 2 * ring, face, face);
}
