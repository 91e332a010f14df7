#include "slider/SkinSlider.h"

#include "platform/res/DialogTemplate.h"
#include "volume/MasterVolume.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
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
constexpr int kWheelNotch = 120; // eighths of a degree

enum class EConversion { Invalid, Signed, Unsigned, Floating };

// A printf format with exactly one conversion, rebuilt without length
// modifiers so that the argument's type is ours to choose.
struct SFormat {
    EConversion m_kind = EConversion::Invalid;
    std::string m_text;
};

SFormat ParseFormat(const std::string &format)
{
    SFormat parsed;
    std::string out;
    bool seen = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += "%%";
            ++i;
            continue;
        }
        if (seen)
            return {};
        seen = true;
        std::string spec = "%";
        std::size_t j = i + 1;
        while (j < format.size() && std::strchr("-+ #0", format[j]))
            spec += format[j++];
        while (j < format.size() && format[j] >= '0' && format[j] <= '9')
            spec += format[j++];
        if (j < format.size() && format[j] == '.') {
            spec += format[j++];
            while (j < format.size() && format[j] >= '0' && format[j] <= '9')
                spec += format[j++];
        }
        while (j < format.size() && std::strchr("hlLqjzt", format[j]))
            ++j;
        if (j >= format.size() || spec.size() > 12)
            return {};
        const char conversion = format[j];
        if (std::strchr("di", conversion))
            parsed.m_kind = EConversion::Signed;
        else if (std::strchr("ouxX", conversion))
            parsed.m_kind = EConversion::Unsigned;
        else if (std::strchr("eEfFgGaA", conversion))
            parsed.m_kind = EConversion::Floating;
        else
            return {};
        out += spec + conversion;
        i = j;
    }
    if (!seen)
        return {};
    parsed.m_text = out;
    return parsed;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string Apply(const std::string &format, bool integral, long long whole, double real)
{
    const SFormat parsed = ParseFormat(format);
    char text[512];
    switch (parsed.m_kind) {
    case EConversion::Signed:
        std::snprintf(text, sizeof text, parsed.m_text.c_str(),
                      static_cast<int>(integral ? whole : CSkinSlider::Truncate(real)));
        break;
    case EConversion::Unsigned:
        std::snprintf(text, sizeof text, parsed.m_text.c_str(),
                      static_cast<unsigned>(integral ? whole : CSkinSlider::Truncate(real)));
        break;
    case EConversion::Floating:
        std::snprintf(text, sizeof text, parsed.m_text.c_str(), integral ? static_cast<double>(whole) : real);
        break;
    case EConversion::Invalid:
        if (integral)
            std::snprintf(text, sizeof text, "%lld", whole);
        else
            std::snprintf(text, sizeof text, "%g", real);
        break;
    }
    return text;
}
#pragma GCC diagnostic pop
} // namespace

CSkinSlider::CSkinSlider(CMixerLayer *mixer, QWidget *parent) : QWidget(parent), m_mixer(mixer)
{
    // Every pixel is painted: no erase before a paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CSkinSlider::~CSkinSlider() = default;

QRect CSkinSlider::GetControlRect(const SDialogTemplate &dialog, int id)
{
    const SDialogControl *control = dialog.Find(id);
    if (!control)
        return {};
    return QRect(control->m_x * kDialogUnitPixels, control->m_y * kDialogUnitPixels,
                 control->m_width * kDialogUnitPixels, control->m_height * kDialogUnitPixels);
}

int CSkinSlider::Truncate(double value)
{
    if (!(value > -9.2e18 && value < 9.2e18))
        return 0;
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(value))));
}

void CSkinSlider::SetDisplayText(const std::string &text)
{
    m_displayText = text;
    update();
}

void CSkinSlider::SetDisplayFormat(const std::string &format)
{
    m_displayFormat = format;
    const std::size_t f = format.find('f');
    m_fractional = f != std::string::npos && f > 0;
    SetDisplayText(m_displayText);
}

void CSkinSlider::ShowInt(int value)
{
    m_fractional = false;
    SetDisplayText(Apply(m_displayFormat, true, value, 0.0));
}

void CSkinSlider::ShowFloat(float value)
{
    m_fractional = true;
    SetDisplayText(Apply(m_displayFormat, false, 0, static_cast<double>(value)));
}

void CSkinSlider::SetPosition(float value)
{
    m_value = value;
    ShowFloat(m_value);
}

void CSkinSlider::LoadMasterVolume()
{
    if (!m_mixer)
        return;
    CMasterVolume volume(*m_mixer);
    const float maximum = static_cast<float>(volume.GetMaximum());
    const float minimum = static_cast<float>(volume.GetMinimum());
    int current = static_cast<std::int32_t>(volume.GetVolume());
    m_fractional = false;
    m_rangeMin = minimum;
    m_rangeMax = maximum;
    if (static_cast<float>(current) < minimum)
        current = Truncate(minimum);
    if (static_cast<float>(current) > maximum)
        current = Truncate(maximum);
    m_value = static_cast<float>(current);
    ShowInt(Truncate(m_value));
}

void CSkinSlider::FollowMasterVolume()
{
    if (!m_mixer || m_follower)
        return;
    m_follower = std::make_unique<CMasterVolume>(*m_mixer);
    m_follower->SetChangeHandler([this](std::uint32_t value, std::uint32_t) { OnMixerChange(value); }, 0);
}

void CSkinSlider::OnMixerChange(std::uint32_t value)
{
    if (m_buttonDown)
        return;
    // The notice of this readout's own write: what it shows already stands
    // (the click step may have lowered it since).
    if (m_lastWritten && *m_lastWritten == value)
        return;
    m_lastWritten.reset();
    m_value = static_cast<float>(value);
    Clamp();
    ShowValue();
}

void CSkinSlider::StepMasterVolume(int notches)
{
    if (!m_mixer)
        return;
    CMasterVolume volume(*m_mixer);
    if (!volume.IsAvailable())
        return;
    const double minimum = volume.GetMinimum();
    const double maximum = volume.GetMaximum();
    const std::uint32_t now = volume.GetVolume();
    if (now == CMasterVolume::kInvalidValue)
        return;
    m_rangeMin = static_cast<float>(minimum);
    m_rangeMax = static_cast<float>(maximum);
    const double target = std::clamp(now + notches * (maximum - minimum) / kWheelVolumeParts, minimum, maximum);
    const auto written = static_cast<std::uint32_t>(std::llround(target));
    m_value = static_cast<float>(written);
    volume.SetVolume(written);
    m_lastWritten = written;
    ShowValue();
}

void CSkinSlider::Clamp()
{
    if (m_value < m_rangeMin)
        m_value = m_rangeMin;
    if (m_value > m_rangeMax)
        m_value = m_rangeMax;
}

void CSkinSlider::ShowValue()
{
    if (m_fractional)
        ShowFloat(m_value);
    else
        ShowInt(Truncate(m_value));
}

// Minutes and seconds of the value, minutes unpadded.
void CSkinSlider::ShowSeekText()
{
    const int whole = Truncate(m_value);
    char text[32];
    std::snprintf(text, sizeof text, "%d:%s%d", whole / 60, whole % 60 < 10 ? "0" : "", whole % 60);
    SetDisplayText(text);
}

void CSkinSlider::OnLButtonDown(int x)
{
    m_buttonDown = true;
    m_lastX = x;
}

void CSkinSlider::OnMouseMove(int x)
{
    if (!m_buttonDown || !m_dragEnabled)
        return;
    const int d = x - m_lastX;
    m_lastX = x;
    m_lastDelta = d;
    if (m_mode == ModeSeek) {
        // The owner's position timer must not overwrite the readout during the drag.
        if (m_onSeekDrag)
            m_onSeekDrag();
        m_value += static_cast<float>(d);
        Clamp();
        ShowSeekText();
    } else {
        m_lastDelta = d * 1000;
        m_value += static_cast<float>(d * 1000);
        Clamp();
        ShowValue();
    }
}

void CSkinSlider::OnLButtonUp()
{
    if (m_mode == ModeSeek) {
        if (m_onSeekRelease)
            m_onSeekRelease(static_cast<double>(Truncate(m_value)));
    } else if (m_mixer) {
        CMasterVolume volume(*m_mixer);
        const auto written = static_cast<std::uint32_t>(Truncate(m_value));
        volume.SetVolume(written);
        m_lastWritten = written;
        // A click without movement lowers the shown value by one step; it
        // reaches the mixer at the next release.
        if (m_lastDelta == 0 && m_dragEnabled) {
            m_value -= m_fractional ? 0.01f : 1.0f;
            Clamp();
            ShowValue();
        }
    }
    m_lastDelta = 0;
    m_buttonDown = false;
}

void CSkinSlider::OnWheel(int notches)
{
    if (notches == 0 || m_buttonDown)
        return;
    if (m_mode == ModeVolume) {
        StepMasterVolume(notches);
        return;
    }
    if (!m_dragEnabled)
        return;
    m_value += static_cast<float>(notches * kWheelSeekSeconds);
    Clamp();
    ShowSeekText();
    if (m_onSeekRelease)
        m_onSeekRelease(static_cast<double>(Truncate(m_value)));
}

void CSkinSlider::mousePressEvent(QMouseEvent *event)
{
    // Taken here, so that a press on a readout never moves the window.
    event->accept();
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(static_cast<int>(std::floor(event->position().x())) - kFrameWidth);
}

void CSkinSlider::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    OnMouseMove(static_cast<int>(std::floor(event->position().x())) - kFrameWidth);
}

void CSkinSlider::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        OnLButtonUp();
}

void CSkinSlider::wheelEvent(QWheelEvent *event)
{
    event->accept();
    const QPoint angle = event->angleDelta();
    m_wheelRemainder += angle.y() != 0 ? angle.y() : angle.x();
    const int notches = m_wheelRemainder / kWheelNotch;
    m_wheelRemainder -= notches * kWheelNotch;
    OnWheel(notches);
}

// ---- Painting ----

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
    dc.FillSolidRect({0, top, W, bottom}, GetSysColor(ESysColor::BtnFace));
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
