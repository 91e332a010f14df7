// The two readouts on the test sound server: a seek drag on the time readout
// with the real media service, and the volume readout against the master
// volume that pactl reads and changes from outside.
#include "../app/PlayerTestSupport.h"
#include "support/RunUntil.h"
#include "../platform/mixer/TestSink.h"

#include "platform/media/MediaService.h"
#include "slider/SkinSlider.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>

#include <cstdlib>

using namespace testsink;

namespace
{
// A left-button drag through Qt's own mouse events: press, moves, release.
void DragBy(QWidget *readout, std::initializer_list<int> moves)
{
    auto send = [readout](QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF local(x, 10);
        QMouseEvent event(type, local, readout->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(readout, &event);
    };
    int x = 30;
    send(QEvent::MouseButtonPress, x, Qt::LeftButton, Qt::LeftButton);
    for (int d : moves)
        send(QEvent::MouseMove, x += d, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, x, Qt::LeftButton, Qt::NoButton);
}

double PositionMs(CPlayerDlg &p)
{
    return p.Platform().m_media->Status().positionMs;
}
} // namespace

TEST(ReadoutsOnTheSoundServer, ASeekDragPlaysOnFromTheTarget)
{
    SPlayerHarness h(SPlayerHarness::ELink::None, std::make_unique<CMediaService>());
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    p.show();
    h.SetEntries({Fixture("long-cbr128.mp3")});
    p.PlayCurrent();
    ASSERT_EQ(p.State().m_playing, true);
    ASSERT_TRUE(RunUntil([&] { return PositionMs(p) > 200; }, 3000));

    DragBy(p.TimeReadout(), {2, 3});
    const double target = CSkinSlider::Truncate(p.TimeReadout()->m_value) * 1000.0;
    EXPECT_GE(target, 5000.0);
    EXPECT_EQ(p.TimeReadout()->m_displayText, "0:0" + std::to_string(static_cast<int>(target / 1000)));
    EXPECT_NEAR(PositionMs(p), target, 50.0);
    EXPECT_TRUE(p.PositionTimerActive());
    // It plays on from there, and the readout catches up at the next tick.
    ASSERT_TRUE(RunUntil([&] { return PositionMs(p) > target + 300; }, 3000));
    ASSERT_TRUE(RunUntil([&] { return p.TimeReadout()->m_value * 1000.0 >= target; }, 3000));
    EXPECT_LT(p.TimeReadout()->m_value * 1000.0, target + 2500);
    p.PowerOff();
}

TEST(ReadoutsOnTheSoundServer, TheVolumeReadoutSetsAndFollowsTheMasterVolume)
{
    CSinkRestorer restorer;
    SetVolumes("50%");
    SPlayerHarness h(SPlayerHarness::ELink::None);
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    p.show();
    CSkinSlider *volume = p.VolumeReadout();
    // The window does not wait for the mixer: the value comes when it answers.
    EXPECT_TRUE(RunUntil([&] { return volume->m_displayText == "32768"; }, 5000)) << volume->m_displayText;
    EXPECT_FLOAT_EQ(volume->m_rangeMax, 65536.0f);

    // The mixer is written off the window's thread: the readout shows the value at once, the sink soon after.
    const auto sinkAt = [](std::uint32_t value) {
        return RunUntil([value] { return Volumes() == std::vector<std::uint32_t>{value, value}; }, 5000);
    };
    DragBy(volume, {-6, -4});
    EXPECT_TRUE(sinkAt(22768));
    EXPECT_EQ(volume->m_displayText, "22768");

    DragBy(volume, {}); // a click writes the shown value and shows one less
    EXPECT_TRUE(sinkAt(22768));
    EXPECT_EQ(volume->m_displayText, "22767");
    QTest::qWait(300); // the notice of that write changes nothing
    EXPECT_EQ(volume->m_displayText, "22767");

    // Another program changes the master volume: the readout follows.
    SetVolumes("16384");
    EXPECT_TRUE(RunUntil([&] { return volume->m_displayText == "16384"; }, 5000)) << volume->m_displayText;
    SetVolumes("52429");
    EXPECT_TRUE(RunUntil([&] { return volume->m_displayText == "52429"; }, 5000)) << volume->m_displayText;

    p.StepVolume(-1); // a 32nd of the range
    EXPECT_TRUE(sinkAt(50381));
    EXPECT_EQ(volume->m_displayText, "50381");
    p.PowerOff();
}
