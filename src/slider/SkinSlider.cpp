#include "slider/SkinSlider.h"

#include "platform/res/DialogTemplate.h"
#include "slider/DisplayFormat.h"
#include "volume/MasterVolume.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace
{
constexpr int kWheelNotch = 120; // eighths of a degree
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
    return TruncateToInt(value);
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
    SetDisplayText(FormatInt(m_displayFormat, value));
}

void CSkinSlider::ShowFloat(float value)
{
    m_fractional = true;
    SetDisplayText(FormatFloat(m_displayFormat, static_cast<double>(value)));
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
    // A followed mixer is open already and answers at once; a fresh link would open the mixer again (two
    // connections to the sound server, the longest wait while the player starts).
    std::optional<CMasterVolume> fresh;
    CMasterVolume &volume = m_follower ? *m_follower : fresh.emplace(*m_mixer);
    if (m_follower && !volume.Answered()) {
        // The followed mixer has not answered yet (it opens on a thread of its own while the window comes
        // up): no digits until it does, rather than a volume nobody has read. The range stays unknown, so
        // the first notice loads it too.
        m_rangeMin = m_rangeMax = static_cast<float>(CMasterVolume::kInvalidValue);
        std::string blank = FormatInt(m_displayFormat, 0); // as wide as a value
        std::fill(blank.begin(), blank.end(), ' ');
        SetDisplayText(blank);
        volume.WhenAnswered([this] { LoadMasterVolume(); });
        return;
    }
    ShowVolumeControlFound(volume.IsAvailable());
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

void CSkinSlider::SetUsualToolTip(const QString &text)
{
    m_usualToolTip = text;
    if (isEnabled())
        setToolTip(text);
}

// An output without a volume control (a sound card's plain PCM device, a server that offers none) still
// plays: the readout says so rather than offering a slider that moves nothing.
void CSkinSlider::ShowVolumeControlFound(bool found)
{
    if (found == isEnabled())
        return;
    setEnabled(found);
    setToolTip(found ? m_usualToolTip
                     : tr("No volume control: the sound output has none, so the volume cannot be set here"));
    update();
}

void CSkinSlider::FollowMasterVolume()
{
    if (!m_mixer || m_follower)
        return;
    // The window does not wait for the mixer: the value is drawn when it comes (LoadMasterVolume).
    m_follower = std::make_unique<CMasterVolume>(*m_mixer, CMasterVolume::EFirstAnswer::DoNotWait);
    m_follower->SetChangeHandler([this](std::uint32_t value, std::uint32_t) { OnMixerChange(value); }, 0);
}

void CSkinSlider::OnMixerChange(std::uint32_t value)
{
    if (m_buttonDown)
        return;
    // The load found no mixer yet (a sound server slow to answer): the range comes with the first notice.
    if (m_rangeMax == static_cast<float>(CMasterVolume::kInvalidValue)) {
        LoadMasterVolume();
        return;
    }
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
