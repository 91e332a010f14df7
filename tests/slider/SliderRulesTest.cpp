// The readout's value, drag, release and wheel rules, driven without painting;
// volume mode on a mixer layer whose answers the test sets up.
#include "slider/SkinSlider.h"

#include "../volume/FakeMixerLayer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr std::uint32_t kVolumeId = kFakeVolumeControl.controlId;

struct SeekReadout {
    CSkinSlider slider{nullptr, nullptr};
    int drags = 0;
    std::vector<double> seeks;
    SeekReadout(float value, float maximum)
    {
        slider.m_mode = CSkinSlider::ModeSeek;
        slider.m_rangeMin = 0.0f;
        slider.m_rangeMax = maximum;
        slider.m_value = value;
        slider.m_onSeekDrag = [this] { ++drags; };
        slider.m_onSeekRelease = [this](double s) { seeks.push_back(s); };
    }
    void Drag(const std::vector<int> &moves)
    {
        int x = 50;
        slider.OnLButtonDown(x);
        for (int d : moves)
            slider.OnMouseMove(x += d);
    }
};

struct VolumeReadout {
    CFakeMixerLayer layer;
    CSkinSlider slider{&layer, nullptr};
    explicit VolumeReadout(std::uint32_t volume)
    {
        layer.log.values[kVolumeId] = {volume, volume};
        slider.SetDisplayFormat("%5d");
        slider.LoadMasterVolume();
        slider.m_mode = CSkinSlider::ModeVolume;
    }
    std::vector<std::uint32_t> Mixer() { return layer.log.values[kVolumeId]; }
};
} // namespace

TEST(SliderRules, SeekDragTextsAndClamps)
{
    struct Case {
        float start, maximum;
        std::vector<int> moves;
        const char *text;
        float value;
    } cases[] = {
        {58.0f, 300.0f, {3}, "1:01", 61.0f},        {65.0f, 300.0f, {-6}, "0:59", 59.0f},
        {58.7f, 300.0f, {1, 1}, "1:00", 60.7f}, // the fraction is kept, the text truncates
        {0.0f, 300.0f, {0}, "0:00", 0.0f},          {2.0f, 300.0f, {-10}, "0:00", 0.0f}, // beyond the start
        {98.0f, 100.0f, {5, 3}, "1:40", 100.0f},                                         // beyond the end, then further
        {98.0f, 100.0f, {5, 3, -1}, "1:39", 99.0f},                                      // and back at once
        {3599.0f, 4000.0f, {2}, "60:01", 3601.0f},                                       // minutes unpadded
    };
    for (const Case &c : cases) {
        SeekReadout r(c.start, c.maximum);
        r.Drag(c.moves);
        EXPECT_EQ(r.slider.m_displayText, c.text) << c.start;
        EXPECT_FLOAT_EQ(r.slider.m_value, c.value) << c.start;
        EXPECT_EQ(r.drags, static_cast<int>(c.moves.size())); // the position timer stops on every move
        EXPECT_TRUE(r.seeks.empty());                         // nothing until the release
    }
}

TEST(SliderRules, SeekDragNeedsTheButtonAndDragsEnabledAndTheReleaseSeeksAlways)
{
    SeekReadout off(30.0f, 100.0f);
    off.slider.m_dragEnabled = false;
    off.slider.SetDisplayText("0:30");
    off.Drag({4, 4});
    EXPECT_EQ(off.slider.m_displayText, "0:30");
    EXPECT_FLOAT_EQ(off.slider.m_value, 30.0f);
    EXPECT_EQ(off.drags, 0);
    off.slider.OnLButtonUp(); // acted on in every state
    EXPECT_EQ(off.seeks, std::vector<double>{30.0});

    SeekReadout up(30.0f, 100.0f);
    up.slider.OnMouseMove(70); // no press
    EXPECT_FLOAT_EQ(up.slider.m_value, 30.0f);

    // A press and release without a move seeks to the whole seconds of the value.
    SeekReadout click(61.9f, 100.0f);
    click.Drag({});
    click.slider.OnLButtonUp();
    EXPECT_EQ(click.seeks, std::vector<double>{61.0});
    EXPECT_FALSE(click.slider.m_buttonDown);
    EXPECT_EQ(click.slider.m_lastDelta, 0);
}

TEST(SliderRules, VolumeDragWritesAtTheReleaseAndClamps)
{
    struct Case {
        std::uint32_t start;
        std::vector<int> moves;
        const char *shown;     // during the drag
        std::uint32_t written; // at the release
    } cases[] = {
        {30000, {2}, "32000", 32000},   {30000, {-5, 1}, "26000", 26000},
        {60000, {10}, "65535", 65535},  // beyond the maximum
        {3000, {-10, -2}, "    0", 0},  // beyond the minimum
        {65535, {66, -66}, "    0", 0}, // 66 pixels cover the whole range
    };
    for (const Case &c : cases) {
        VolumeReadout r(c.start);
        int x = 10;
        r.slider.OnLButtonDown(x);
        for (int d : c.moves)
            r.slider.OnMouseMove(x += d);
        EXPECT_EQ(r.slider.m_displayText, c.shown) << c.start;
        EXPECT_EQ(r.Mixer(), (std::vector<std::uint32_t>{c.start, c.start})); // not during the drag
        r.slider.OnLButtonUp();
        EXPECT_EQ(r.Mixer(), (std::vector<std::uint32_t>{c.written, c.written})) << c.start;
        EXPECT_EQ(r.slider.m_displayText, c.shown); // a drag takes no click step
    }
}

TEST(SliderRules, ClickStepWritesTheShownValueThenShowsOneLess)
{
    struct Case {
        std::vector<int> moves;
        bool dragEnabled;
        bool fractional;
        std::uint32_t written;
        float after;
    } cases[] = {
        {{}, true, false, 40000, 39999.0f},     // a plain click
        {{3, 0}, true, false, 43000, 42999.0f}, // the last move had no horizontal part
        {{}, false, false, 40000, 40000.0f},    // drags refused: no step
        {{}, true, true, 40000, 39999.99f},     // fractional: 0.01
    };
    for (const Case &c : cases) {
        VolumeReadout r(40000);
        r.slider.m_dragEnabled = c.dragEnabled;
        if (c.fractional)
            r.slider.SetDisplayFormat("%8.2f");
        int x = 10;
        r.slider.OnLButtonDown(x);
        for (int d : c.moves)
            r.slider.OnMouseMove(x += d);
        r.slider.OnLButtonUp();
        EXPECT_EQ(r.Mixer()[0], c.written);
        EXPECT_FLOAT_EQ(r.slider.m_value, c.after);
    }
    VolumeReadout bottom(0);
    bottom.slider.OnLButtonDown(0);
    bottom.slider.OnLButtonUp();
    EXPECT_EQ(bottom.slider.m_displayText, "    0"); // clamped at the minimum
}

TEST(SliderRules, AnUnusableMixerShowsZeroDisabledAndTakesNoWrites)
{
    struct Setup {
        const char *what;
        std::function<void(FakeMixerSetup &)> apply;
    } setups[] = {
        {"no mixer", [](FakeMixerSetup &s) { s.deviceCount = 0; }},
        {"no output", [](FakeMixerSetup &s) { s.outputResult = -ENODEV; }},
        {"no volume control", [](FakeMixerSetup &s) { s.controls.clear(); }},
        {"disabled control", [](FakeMixerSetup &s) { s.controls[0].flags |= kMixerControlDisabled; }},
    };
    for (const Setup &s : setups) {
        CFakeMixerLayer layer;
        s.apply(layer.setup);
        layer.log.values[kVolumeId] = {30000, 30000};
        CSkinSlider slider(&layer, nullptr);
        slider.SetDisplayFormat("%5d");
        slider.LoadMasterVolume();
        slider.m_mode = CSkinSlider::ModeVolume;
        EXPECT_EQ(slider.m_displayText, "    0") << s.what;
        EXPECT_FLOAT_EQ(slider.m_rangeMin, 4294967296.0f) << s.what;
        slider.OnLButtonDown(0);
        slider.OnMouseMove(20);
        EXPECT_EQ(slider.m_displayText, "    0") << s.what;
        slider.OnLButtonUp();
        slider.OnLButtonDown(0);
        slider.OnLButtonUp();
        slider.OnWheel(3);
        EXPECT_EQ(slider.m_displayText, "    0") << s.what;
        EXPECT_TRUE(layer.log.writes.empty()) << s.what;
        EXPECT_EQ(layer.log.liveDevices, 0) << s.what;
        // Shown disabled, saying why; the usual tooltip waits for a control.
        EXPECT_FALSE(slider.isEnabled()) << s.what;
        EXPECT_TRUE(slider.toolTip().startsWith("No volume control")) << s.what;
        slider.SetUsualToolTip("Master volume");
        EXPECT_TRUE(slider.toolTip().startsWith("No volume control")) << s.what;
    }
    // A control that is there: enabled, with the usual tooltip.
    CFakeMixerLayer layer;
    layer.log.values[kVolumeId] = {30000, 30000};
    CSkinSlider slider(&layer, nullptr);
    slider.SetUsualToolTip("Master volume");
    slider.LoadMasterVolume();
    EXPECT_TRUE(slider.isEnabled());
    EXPECT_EQ(slider.toolTip(), "Master volume");
}

TEST(SliderRules, ShowIntAndShowFloatFormats)
{
    struct Case {
        const char *format;
        bool asFloat;
        double value;
        const char *text;
        bool fractional;
    } cases[] = {
        {"%5d", false, 65536, "65536", false},
        {"%5d", false, 42, "   42", false},
        {"%.3d", false, 7, "007", false},
        {"%.3d", false, -7, "-007", false},
        {"%5.2f", true, 1.5, " 1.50", true},
        {"%5.2f", true, 0.0, " 0.00", true},
        {"%5.2f", true, 187.25, "187.25", true},
        {"%5.2f", false, 3, " 3.00", false}, // an integer for a float conversion is converted
        {"%5d", true, 61.9, "   61", true},  // and a float for an integer conversion truncated
        {"%ld", false, 12, "12", false},     // length modifiers are the readout's business
        {"vol %3d%%", false, 80, "vol  80%", false},
        {"%s", false, 5, "5", false}, // not a number's conversion: the plain number
        {"%d %d", false, 5, "5", false},
        {"%n", true, 2.5, "2.5", true},
        {"no conversion", false, 9, "9", false},
    };
    for (const Case &c : cases) {
        CSkinSlider slider(nullptr, nullptr);
        slider.SetDisplayFormat(c.format);
        slider.m_value = 123.0f;
        if (c.asFloat)
            slider.ShowFloat(static_cast<float>(c.value));
        else
            slider.ShowInt(static_cast<int>(c.value));
        EXPECT_EQ(slider.m_displayText, c.text) << c.format;
        EXPECT_EQ(slider.m_fractional, c.fractional) << c.format;
        EXPECT_FLOAT_EQ(slider.m_value, 123.0f); // the value is not changed
    }

    struct Flag {
        const char *format;
        bool fractional;
    } flags[] = {{"%5.2f", true}, {"%5d", false}, {"f%d", false}, {"%f", true}, {"", false}};
    for (const Flag &f : flags) {
        CSkinSlider slider(nullptr, nullptr);
        slider.SetDisplayFormat(f.format);
        EXPECT_EQ(slider.m_fractional, f.fractional) << f.format;
    }

    CSkinSlider slider(nullptr, nullptr);
    slider.SetDisplayFormat("%5.2f");
    slider.SetPosition(-1.5f); // unclamped
    EXPECT_EQ(slider.m_displayText, "-1.50");
    EXPECT_FLOAT_EQ(slider.m_value, -1.5f);
}

TEST(SliderRules, TruncationKeepsTheLow32BitsOfA64BitInteger)
{
    struct Case {
        double value;
        int result;
    } cases[] = {{61.9, 61},
                 {-1.5, -1},
                 {4294967296.0, 0},
                 {4294967297.0, 1},
                 {2147483648.0, -2147483647 - 1},
                 {-0.9, 0},
                 {1e30, 0},
                 {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const Case &c : cases)
        EXPECT_EQ(CSkinSlider::Truncate(c.value), c.result) << c.value;
}

TEST(SliderRules, WheelStepsTheVolumeByAThirtySecondAndSeeksFiveSeconds)
{
    VolumeReadout r(30000);
    r.slider.OnWheel(1);
    const std::uint32_t step = 65535 / 32 + 1; // 2047.97 rounds up
    EXPECT_EQ(r.Mixer()[0], 30000 + step);
    EXPECT_EQ(r.slider.m_displayText, "32048"); // what the mixer holds
    r.slider.OnWheel(-2);
    EXPECT_EQ(r.Mixer()[0], 27952u); // 32048 - 4095.94, rounded
    r.slider.OnWheel(40);
    EXPECT_EQ(r.Mixer()[0], 65535u);
    EXPECT_EQ(r.slider.m_displayText, "65535");

    // Another program changed the volume meanwhile: the step starts from the mixer's value.
    r.layer.log.values[kVolumeId] = {1000, 1000};
    r.slider.OnWheel(-1);
    EXPECT_EQ(r.Mixer()[0], 0u);

    SeekReadout playing(42.3f, 300.0f);
    playing.slider.OnWheel(1);
    playing.slider.OnWheel(-3);
    EXPECT_EQ(playing.seeks, (std::vector<double>{47.0, 32.0}));
    EXPECT_EQ(playing.slider.m_displayText, "0:32");
    playing.slider.OnWheel(-20);
    EXPECT_EQ(playing.seeks.back(), 0.0);

    SeekReadout stopped(0.0f, 0.0f);
    stopped.slider.m_dragEnabled = false;
    stopped.slider.OnWheel(2);
    EXPECT_TRUE(stopped.seeks.empty());
}

TEST(SliderRules, ALoadWhileFollowingReadsThroughTheFollowedMixer)
{
    VolumeReadout r(30000); // loaded through a link of its own, closed again
    EXPECT_EQ(r.layer.log.opens, 1);
    EXPECT_EQ(r.layer.log.liveDevices, 0);
    r.slider.FollowMasterVolume();
    r.layer.log.values[kVolumeId] = {4321, 4321};
    r.slider.LoadMasterVolume();
    EXPECT_EQ(r.slider.m_displayText, " 4321");
    EXPECT_EQ(r.layer.log.opens, 2); // the follower's only
    EXPECT_EQ(r.layer.log.liveDevices, 1);
}

// A sound server that answers only after the readout has loaded (the readout does not wait for it): the
// digits are blank until then, and show the mixer's range and value once it answers.
TEST(SliderRules, AMixerThatAnswersAfterTheLoadIsShownWhenItDoes)
{
    CFakeGate gate;
    CFakeMixerLayer layer;
    layer.setup.mayStall = true;
    layer.setup.openGate = &gate;
    layer.log.values[kVolumeId] = {30000, 30000};
    CSkinSlider slider(&layer, nullptr);
    slider.SetDisplayFormat("%5d");
    gate.Hold();
    slider.FollowMasterVolume();
    slider.LoadMasterVolume();
    slider.m_mode = CSkinSlider::ModeVolume;
    EXPECT_EQ(slider.m_displayText, "     ");

    gate.Release();
    for (int wait = 0; wait < 250 && slider.m_displayText != "30000"; ++wait)
        QTest::qWait(20);
    EXPECT_EQ(slider.m_displayText, "30000");
    EXPECT_FLOAT_EQ(slider.m_rangeMax, 65535.0f);
}

TEST(SliderRules, MixerNoticesReloadTheValueExceptDuringADragAndForItsOwnWrite)
{
    VolumeReadout r(30000);
    r.slider.FollowMasterVolume();
    CFakeMixerDevice *follower = r.layer.device;
    r.layer.setup.changedIds = {kVolumeId};
    auto notice = [&](std::uint32_t value) {
        r.layer.log.values[kVolumeId] = {value, value};
        follower->Notify();
        QTest::qWait(50);
        QCoreApplication::processEvents();
    };
    notice(12345);
    EXPECT_EQ(r.slider.m_displayText, "12345");
    EXPECT_FLOAT_EQ(r.slider.m_value, 12345.0f);

    r.slider.OnLButtonDown(0);
    r.slider.OnMouseMove(5); // 17345 shown
    notice(500);
    EXPECT_EQ(r.slider.m_displayText, "17345");
    r.slider.OnLButtonUp();

    // A click writes the shown value and shows one less; the notice of that
    // write leaves the lowered value standing.
    r.slider.OnLButtonDown(0);
    r.slider.OnLButtonUp();
    EXPECT_EQ(r.Mixer()[0], 17345u);
    notice(17345);
    EXPECT_EQ(r.slider.m_displayText, "17344");
    notice(20000);
    EXPECT_EQ(r.slider.m_displayText, "20000");
}

// Presses of either button are the readout's own: the window below never sees them.
TEST(SliderRules, PressesStayWithTheReadoutAndTheRightButtonDoesNothing)
{
    struct CCountingWindow : QWidget {
        int presses = 0;
        void mousePressEvent(QMouseEvent *) override { ++presses; }
    } window;
    window.resize(200, 100);
    VolumeReadout r(30000);
    r.slider.setParent(&window);
    r.slider.setGeometry(10, 10, 94, 16);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QTest::mousePress(&r.slider, Qt::RightButton, {}, QPoint(20, 8));
    QTest::mouseRelease(&r.slider, Qt::RightButton, {}, QPoint(20, 8));
    EXPECT_EQ(r.slider.m_displayText, "30000");
    EXPECT_FALSE(r.slider.m_buttonDown);
    EXPECT_TRUE(r.layer.log.writes.empty());

    QTest::mousePress(&r.slider, Qt::LeftButton, {}, QPoint(20, 8));
    EXPECT_TRUE(r.slider.m_buttonDown);
    EXPECT_EQ(r.slider.m_lastX, 20 - CSkinSlider::kFrameWidth);
    QTest::mouseRelease(&r.slider, Qt::LeftButton, {}, QPoint(20, 8));
    EXPECT_EQ(r.Mixer()[0], 30000u);
    EXPECT_EQ(r.slider.m_displayText, "29999");
    EXPECT_EQ(window.presses, 0);

    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(150, 80)); // beside the readout
    EXPECT_EQ(window.presses, 1);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(150, 80));
}
