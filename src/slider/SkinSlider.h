#pragma once
// A seven-segment readout with a value bar beneath it, which is also a
// slider: while the left button is held on it, every pixel of horizontal
// movement changes the value by a fixed amount (one second in seek mode, 1000
// mixer units in volume mode) and the digits follow; the change takes effect
// at the release (a seek, through the owner, or a write of the master
// volume). The readout knows nothing of its owner beyond the two seek
// callbacks below.
//
// The owner reads and writes the public settings directly; a write does not
// repaint, the next SetDisplayText, ShowInt or ShowFloat does. The mouse
// rules are plain operations (OnLButtonDown, OnMouseMove, OnLButtonUp,
// OnWheel), so they run without a display; Qt's mouse events only forward
// to them. Painting (Paint) draws the whole readout off screen and copies it
// to the window once (SkinSliderPaint.cpp).
//
// GUI thread only. The mixer layer is borrowed and must outlive the readout.

#include "slider/BevelPainter.h"
#include "slider/OffscreenDC.h"
#include "slider/SystemColors.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class CMasterVolume;
class CMixerLayer;
struct SDialogTemplate;

class CSkinSlider : public QWidget
{
    Q_OBJECT
  public:
    enum { ModeSeek = 0, ModeVolume = 1 };
    // Width of the raised dialog frame around the client area, in pixels.
    static constexpr int kFrameWidth = 3;
    // Most spaces put in front of a short text.
    static constexpr int kMaxFill = 40;
    // Wheel seeks and volume steps.
    static constexpr int kWheelSeekSeconds = 5;
    static constexpr int kWheelVolumeParts = 32;

    CSkinSlider(CMixerLayer *mixer, QWidget *parent);
    ~CSkinSlider() override;

    // The rectangle of a control of a dialog table, in the dialog's client pixels.
    static QRect GetControlRect(const SDialogTemplate &dialog, int id);

    void SetDisplayText(const std::string &text);
    // Also sets m_fractional: true when an 'f' stands after the format's first character.
    void SetDisplayFormat(const std::string &format);
    // The format applied to the value; m_value is not changed. A format whose
    // conversion does not fit the value gets the value converted to it; one
    // that is not a single printf conversion shows the plain number.
    void ShowInt(int value);
    void ShowFloat(float value);
    void SetPosition(float value);
    // Range and value from the master volume control, read through the mixer
    // the readout follows if it follows one; an unusable mixer shows 0 dimmed,
    // and the readout is disabled with a tooltip that says why, until a notice
    // finds the control. While the followed mixer has not answered yet the
    // digits are blank, and the value is loaded when it answers.
    void LoadMasterVolume();
    // The tooltip the readout shows while it works.
    void SetUsualToolTip(const QString &text);
    // From now on the mixer's change notices reload the value, except while
    // the button is held and for the value this readout wrote last. Does not
    // wait for the mixer to open.
    void FollowMasterVolume();
    // Moves the master volume by notches 1/32 of its range, as the mixer has
    // it now, writes it and shows it.
    void StepMasterVolume(int notches);

    // Mouse rules, x in client coordinates.
    void OnLButtonDown(int x);
    void OnMouseMove(int x);
    void OnLButtonUp();
    // Wheel notches: a volume step, or a seek of 5 s per notch while drags are accepted.
    void OnWheel(int notches);

    // Draws the whole readout, frame included, on target, whose origin is the
    // readout's top-left corner.
    void Paint(QPainter &target);
    // The text the digits show after the fill on the left.
    std::string PaddedText() const;
    // Truncation toward zero to 64 bits, keeping the low 32 (NaN and values
    // beyond 64 bits give 0).
    static int Truncate(double value);

    // Seek mode: a drag move (the owner stops its position timer), and a
    // release or wheel seek to whole seconds.
    std::function<void()> m_onSeekDrag;
    std::function<void(double seconds)> m_onSeekRelease;

    int m_mode = ModeSeek;
    int m_lastDelta = 0;
    std::uint16_t m_barHeight = 10;
    bool m_ghostSegments = true;
    bool m_geometryValid = false;
    std::string m_displayText = "0";
    std::string m_displayFormat = "%.3d";
    SRect m_clientArea;
    float m_rangeMin = 0.0f;
    float m_rangeMax = 100.0f;
    int m_minChars = 0;
    int m_lastX = 0;
    CBevelPainter m_bar;
    int m_penWidth = 1, m_segmentLength = 1, m_unit = 1;
    ColorRef m_backgroundColor = Rgb(0, 0, 0);
    ColorRef m_segmentColor = Rgb(100, 255, 100);
    float m_value = 0.0f;
    bool m_showBar = true;
    bool m_buttonDown = false;
    bool m_dragEnabled = true;
    bool m_fractional = false;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

  private:
    void Clamp();
    void ShowSeekText();
    void ShowValue();
    void ComputeGeometry();
    void DrawGlyph(COffscreenDC &dc, int code, int x);
    void DrawBarArea(COffscreenDC &dc);
    void DrawFrame(COffscreenDC &dc);
    void OnMixerChange(std::uint32_t value);
    void ShowVolumeControlFound(bool found);

    CMixerLayer *m_mixer;
    QString m_usualToolTip;
    std::unique_ptr<CMasterVolume> m_follower;  // open while the mixer's notices are followed
    std::optional<std::uint32_t> m_lastWritten; // the value this readout wrote last
    int m_wheelRemainder = 0;                   // eighths of a degree short of a notch
};
