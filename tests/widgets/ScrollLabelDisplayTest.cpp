// The marquee on a real X server: what the server shows must always be what
// the label would paint at its present offset, whichever way the step was
// drawn, including after the label was covered and uncovered.
#include "widgets/ScrollLabel.h"

#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <vector>

namespace
{
struct CPaintCounter : CScrollLabel {
    void paintEvent(QPaintEvent *e) override
    {
        ++m_paints;
        CScrollLabel::paintEvent(e);
    }
    int m_paints = 0;
};

struct SScene {
    explicit SScene(const char *title = "A rather long title that has to scroll across the display")
    {
        window.setWindowFlag(Qt::X11BypassWindowManagerHint);
        window.setGeometry(40, 40, 300, 60);
        label.setParent(&window);
        label.setGeometry(20, 20, 150, 16);
        label.PreSubclassWindow();
        label.SetBackgroundColor(0 | 96 << 8 | 128 << 16);
        label.AddText(title, 0, -1);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(50);
    }
    // Steps driven by hand, with the label's own timer stopped afterwards so
    // that nothing repairs the picture behind the test's back.
    void Step(int count)
    {
        label.SetSpeed(500);
        for (int i = 0; i < count; ++i)
            label.OnTimerTick(label.m_timerId);
        label.SetSpeed(0);
    }
    // The label's client area (or part of it) as the server shows it, and as
    // the label paints it now.
    QImage Shown(QRect part = {}) const
    {
        const QRect r = part.isNull() ? label.m_clientRect : part;
        const QPoint at = label.mapTo(&window, r.topLeft());
        return window.screen()
            ->grabWindow(window.winId(), at.x(), at.y(), r.width(), r.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    QImage Painted(QRect part = {}) const
    {
        const QRect r = part.isNull() ? label.m_clientRect : part;
        return const_cast<CPaintCounter &>(label).grab(r).toImage().convertToFormat(QImage::Format_RGB32);
    }

    QWidget window;
    CPaintCounter label;
};
} // namespace

// A long title fills the label; a short one leaves background beside it,
// which comes from the margins of the server's copy.
TEST(ScrollLabelOnX11, StepsComeFromTheServersCopyAndMatchThePaintedLabel)
{
    for (const char *title : {"A rather long title that has to scroll across the display", "Kestrofon"}) {
        SScene scene(title);
        const QImage start = scene.Shown();
        ASSERT_TRUE(start == scene.Painted()) << title;
        scene.label.m_paints = 0;
        scene.Step(9);
        EXPECT_TRUE(scene.label.StepsDrawnOnServer()) << title;
        EXPECT_EQ(scene.label.m_offset, -9);
        QTest::qWait(50);
        EXPECT_EQ(scene.label.m_paints, 0) << title; // not one toolkit paint for the steps
        const QImage moved = scene.Shown();
        EXPECT_FALSE(moved == start) << title;
        EXPECT_TRUE(moved == scene.Painted()) << title;
    }
}

// A title wider than the protocol's coordinates reach goes through the toolkit.
TEST(ScrollLabelOnX11, TitleTooWideForTheServerGoesThroughTheToolkit)
{
    SScene scene(QByteArray(6000, 'W').constData());
    scene.Step(7);
    EXPECT_FALSE(scene.label.StepsDrawnOnServer());
    EXPECT_TRUE(QTest::qWaitFor([&] { return scene.Shown() == scene.Painted(); }, 2000));
}

// A new title reaches the server's copy before the next step shows it.
TEST(ScrollLabelOnX11, NewTitleIsShownByTheNextStep)
{
    SScene scene;
    scene.Step(5);
    scene.label.RemoveAll();
    scene.label.AddText("Another title", 0, -1);
    scene.Step(4);
    EXPECT_TRUE(scene.label.StepsDrawnOnServer());
    EXPECT_TRUE(scene.Shown() == scene.Painted());
}

// A window whose native window is made anew takes a new copy.
TEST(ScrollLabelOnX11, WindowMadeAnewTakesANewCopy)
{
    SScene scene;
    scene.Step(5);
    const WId before = scene.window.winId();
    scene.window.hide();
    scene.window.windowHandle()->destroy();
    scene.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
    ASSERT_NE(scene.window.winId(), before);
    scene.Step(1); // the old copy is let go
    scene.Step(3);
    EXPECT_TRUE(scene.label.StepsDrawnOnServer());
    QTest::qWait(50);
    EXPECT_TRUE(scene.Shown() == scene.Painted());
}

// The toolkit answers an uncovering from its backing store, which the steps
// drawn on the server left behind.
TEST(ScrollLabelOnX11, UncoveredLabelShowsThePresentOffset)
{
    SScene scene;
    scene.Step(23);
    QWidget cover;
    cover.setWindowFlag(Qt::X11BypassWindowManagerHint);
    cover.setAutoFillBackground(true);
    cover.setPalette(QPalette(Qt::red));
    cover.setGeometry(QRect(scene.label.mapToGlobal(QPoint(-5, -5)), QSize(200, 30)));
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
    QTest::qWait(50);
    cover.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return scene.Shown() == scene.Painted(); }, 2000));
    QTest::qWait(100); // and it stays so once every answer to the uncovering is in
    EXPECT_TRUE(scene.Shown() == scene.Painted());
}

// A sibling over part of the label hands the steps back to the toolkit;
// they come back to the server once the sibling is gone.
TEST(ScrollLabelOnX11, SiblingOverTheLabelHandsStepsBackToTheToolkit)
{
    SScene scene;
    scene.Step(17);
    QWidget sibling(&scene.window);
    sibling.setAutoFillBackground(true);
    sibling.setPalette(QPalette(Qt::red));
    sibling.setGeometry(120, 10, 80, 40);
    sibling.show();
    QTest::qWait(50);
    scene.Step(1);
    EXPECT_FALSE(scene.label.StepsDrawnOnServer());
    const QRect uncovered(0, 0, 100, scene.label.height());
    EXPECT_TRUE(QTest::qWaitFor([&] { return scene.Shown(uncovered) == scene.Painted(uncovered); }, 2000));
    scene.Step(3);
    QTest::qWait(50);
    EXPECT_TRUE(scene.Shown(uncovered) == scene.Painted(uncovered));

    sibling.hide();
    scene.Step(2);
    EXPECT_TRUE(scene.label.StepsDrawnOnServer());
    EXPECT_TRUE(scene.Shown() == scene.Painted());
}

// A window manager minimises a window by unmapping it; the toolkit still
// counts the window as shown, but not exposed. The marquee waits meanwhile,
// with no timer pending, and what the server shows once the window is mapped
// again is the text where it stood.
TEST(ScrollLabelOnX11, UnmappedWindowHoldsTheMarqueeWhereItStands)
{
    SScene scene;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_TRUE(x11);
    xcb_connection_t *connection = x11->connection();
    const auto window = static_cast<xcb_window_t>(scene.window.winId());
    scene.label.SetSpeed(500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.label.m_offset <= -3; }, 10000));

    xcb_unmap_window(connection, window);
    xcb_flush(connection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.window.windowHandle()->isExposed(); }, 2000));
    EXPECT_TRUE(scene.window.isVisible());
    QTest::qWait(50); // a tick already on its way parks the marquee
    EXPECT_EQ(scene.label.m_timerId, 0);
    EXPECT_TRUE(scene.label.Parked());
    const int offset = scene.label.m_offset;
    QTest::qWait(200);
    EXPECT_EQ(scene.label.m_offset, offset);

    xcb_map_window(connection, window);
    xcb_flush(connection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.window.windowHandle()->isExposed(); }, 2000));
    scene.label.SetSpeed(0); // held at once, before it steps again, for a stable picture
    EXPECT_LE(offset - scene.label.m_offset, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return scene.Shown() == scene.Painted(); }, 2000));
}
