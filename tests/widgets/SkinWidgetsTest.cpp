// The skin widgets on the offscreen platform: pictures and their transitions
// checked by pixels at known spots of the skin's bitmaps, the text label's
// segments, and the scrolling title's steps and timers.
#include "widgets/ScrollLabel.h"
#include "widgets/SkinButton.h"
#include "widgets/SkinImage.h"
#include "widgets/TextLabel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace
{
const QColor kNavy(0, 0, 128), kRed(255, 0, 0), kWhite(255, 255, 255), kGrey(128, 128, 128), kSilver(192, 192, 192),
    kTeal(0, 127, 127);

QColor PixelAt(QWidget &widget, QPoint at)
{
    return widget.grab().toImage().pixelColor(at);
}

// A window holding one control, which tells of clicks.
struct SHost {
    SHost()
    {
        m_window.resize(200, 60);
        m_window.move(0, 0);
    }
    template <class T> void Place(T &control, QRect place, bool notify = true)
    {
        control.setParent(&m_window);
        control.setGeometry(place);
        control.SetControlId(1001);
        control.SetNotify(notify);
        control.SetClickHandler([this](int id) { m_clicks.push_back(id); });
    }
    void Show()
    {
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }
    QWidget m_window;
    std::vector<int> m_clicks;
};

// The pause button: its left bar under (9, 15) normal, the bar shifted one
// pixel right and down when pressed.
constexpr QPoint kPauseBar(9, 15), kBevelCorner(0, 0);

// A double click as the window system delivers it: press, release, press,
// release in quick succession, which the platform reports as a double click.
void DoubleClick(QWidget *widget, QPoint at)
{
    QWidget *window = widget->window();
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, at));
}
} // namespace

TEST(SkinButton, PressShowsPressedAndNotifiesReleaseShowsUpOwnerShowsNormal)
{
    SHost host;
    CSkinButton button;
    host.Place(button, {10, 10, 26, 30});
    EXPECT_TRUE(button.LoadBitmaps(132, 132, 131));
    EXPECT_EQ(button.Image(), nullptr); // loading shows nothing by itself
    button.ShowNormal();
    host.Show();
    EXPECT_EQ(PixelAt(button, kPauseBar), kNavy);
    EXPECT_EQ(PixelAt(button, kBevelCorner), kWhite); // raised, lit from the top left

    QTest::mousePress(&button, Qt::LeftButton, {}, {5, 5});
    EXPECT_EQ(host.m_clicks, std::vector<int>{1001}); // the command runs on the press
    EXPECT_EQ(button.Image(), &button.m_bmpPressed);
    EXPECT_EQ(PixelAt(button, kPauseBar + QPoint(1, 1)), kRed);
    EXPECT_EQ(PixelAt(button, kBevelCorner), kGrey); // sunken
    // Released outside: the up picture all the same, no second notice.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, {60, 60});
    EXPECT_EQ(button.Image(), &button.m_bmpUp);
    EXPECT_EQ(host.m_clicks.size(), 1u);
    QTest::mouseMove(&button, {7, 7});
    EXPECT_EQ(button.Image(), &button.m_bmpUp); // moves change nothing

    QTest::mousePress(&button, Qt::LeftButton, {}, {5, 5});
    button.ShowNormal();
    EXPECT_EQ(PixelAt(button, kPauseBar), kNavy);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, {5, 5});
}

TEST(SkinButton, NegativeIdsStandForTheNormalBitmapAndMissingOnesFail)
{
    CSkinButton button;
    EXPECT_TRUE(button.LoadBitmaps(132, -1, -5));
    EXPECT_EQ(button.m_bmpUp.Id(), 132);
    EXPECT_EQ(button.m_bmpPressed.Id(), 132);
    EXPECT_FALSE(button.LoadBitmaps(132, 132, 9999)); // a missing pressed bitmap
    EXPECT_TRUE(button.m_bmpPressed.IsEmpty());
    EXPECT_FALSE(button.LoadBitmaps(9999, -1, -1));
    EXPECT_TRUE(button.LoadBitmaps(132 + 0x10000, 131, 131)); // only the low 16 bits name the bitmap
    EXPECT_EQ(button.m_bmpNormal.Id(), 132);
}

// A double click is one press: its second press shows nothing and tells no one.
TEST(SkinButton, DoubleClickIsOnePress)
{
    SHost host;
    CSkinButton button;
    host.Place(button, {10, 10, 26, 30});
    button.LoadBitmaps(141, 141, 140);
    button.ShowNormal();
    host.Show();
    DoubleClick(&button, {5, 5});
    EXPECT_EQ(host.m_clicks.size(), 1u);
    EXPECT_EQ(button.Image(), &button.m_bmpUp);
    QTest::mouseClick(&button, Qt::LeftButton, {}, {5, 5}); // a later click counts again
    EXPECT_EQ(host.m_clicks.size(), 2u);
}

TEST(SkinButton, ControlWithoutNotifyLetsMouseInputThrough)
{
    SHost host;
    CSkinButton display;
    host.Place(display, {0, 0, 100, 40}, false);
    EXPECT_TRUE(display.testAttribute(Qt::WA_TransparentForMouseEvents));
}

// The shuffle image: face at (5, 25) silver while off, dark grey while on;
// the bevel's inner corner (1, 1) is brighter while hovered off.
TEST(SkinImage, PicturesLatchToggleAndClearLatch)
{
    SHost host;
    CSkinImage image;
    host.Place(image, {0, 0, 26, 30});
    EXPECT_TRUE(image.LoadHoverImages(162, 160));
    EXPECT_FALSE(image.LoadHoverImages(162, 9999));
    image.LoadHoverImages(162, 160);
    image.SetOffImage(161, 'S');
    host.Show();
    EXPECT_EQ(PixelAt(image, {5, 25}), kSilver);
    EXPECT_EQ(PixelAt(image, {1, 1}), kSilver);
    image.SetOnImage(159, 'S');
    EXPECT_EQ(image.m_loadState[3], 2);
    EXPECT_EQ(PixelAt(image, {5, 25}), kGrey);
    EXPECT_EQ(PixelAt(image, {0, 0}), kGrey); // sunken

    // Hover follows the latch, not the shown picture.
    QTest::mouseMove(&image, {6, 6});
    EXPECT_EQ(image.Image(), &image.m_bmpHoverOff);
    EXPECT_EQ(PixelAt(image, {1, 1}), kWhite);
    // Two presses with no move between: on picture both times, latch back.
    QTest::mousePress(&image, Qt::LeftButton, {}, {6, 6});
    EXPECT_EQ(image.m_latched, 1);
    EXPECT_EQ(image.Image(), &image.m_bmpOn);
    QTest::mouseRelease(&image, Qt::LeftButton, {}, {6, 6});
    EXPECT_EQ(image.Image(), &image.m_bmpOn); // the release changes nothing
    QTest::mousePress(&image, Qt::LeftButton, {}, {6, 6}, 1000);
    EXPECT_EQ(image.m_latched, 0);
    EXPECT_EQ(image.Image(), &image.m_bmpOn);
    EXPECT_EQ(host.m_clicks.size(), 2u);
    QTest::mouseRelease(&image, Qt::LeftButton, {}, {6, 6});

    image.Toggle();
    QTest::mouseMove(&image, {7, 7});
    EXPECT_EQ(image.Image(), &image.m_bmpHoverOn);
    EXPECT_EQ(PixelAt(image, {5, 25}), kSilver); // hover on: light face, sunken
    EXPECT_EQ(PixelAt(image, {0, 0}), kGrey);
    image.ClearLatch();
    EXPECT_EQ(image.Image(), &image.m_bmpHoverOn); // the picture stays
    QTest::mouseMove(&image, {8, 8});
    EXPECT_EQ(image.Image(), &image.m_bmpHoverOff);
}

TEST(SkinImage, PicturesLoadOnceInOrderPerLetter)
{
    CSkinImage image;
    image.SetOnImage(159, 'S'); // before the off picture: nothing loads
    EXPECT_TRUE(image.m_bmpOn.IsEmpty());
    EXPECT_EQ(image.m_loadState[3], 0);
    image.SetOffImage(161, 'S');
    image.SetOffImage(155, 'S'); // a second off id: the first bitmap stays
    EXPECT_EQ(image.m_bmpOff.Id(), 161);
    image.SetOnImage(159, 'S');
    EXPECT_EQ(image.m_bmpOn.Id(), 159);
    EXPECT_EQ(image.Image(), &image.m_bmpOn);

    CSkinImage other;
    other.SetOffImage(151, 'X'); // not a kind letter: never loads
    other.SetOnImage(149, 'X');
    EXPECT_TRUE(other.m_bmpOff.IsEmpty());
    EXPECT_TRUE(other.m_bmpOn.IsEmpty());
    EXPECT_EQ(other.Image(), &other.m_bmpOn);

    CSkinImage failing; // a failed load is not retried
    failing.SetOffImage(9999, 'L');
    failing.SetOffImage(151, 'L');
    EXPECT_TRUE(failing.m_bmpOff.IsEmpty());
    EXPECT_EQ(failing.m_loadState[0], 1);
}

TEST(SkinImage, DoubleClickIsOneToggle)
{
    SHost host;
    CSkinImage image;
    host.Place(image, {0, 0, 26, 30});
    image.SetOffImage(155, 'R');
    host.Show();
    DoubleClick(&image, {5, 5});
    EXPECT_EQ(image.m_latched, 1);
    EXPECT_EQ(host.m_clicks.size(), 1u);
}

TEST(Bitmap, DoubleSizeSetAtRatioTwoWholePixelsElsewhere)
{
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadBitmap(134));
    const QImage plain = bitmap.Picture(1.0).toImage();
    EXPECT_EQ(plain.size(), QSize(82, 30));
    const QPixmap twice = bitmap.Picture(2.0);
    EXPECT_EQ(twice.devicePixelRatio(), 2.0);
    EXPECT_EQ(twice.size(), QSize(164, 60));
    EXPECT_EQ(twice.deviceIndependentSize(), QSizeF(82, 30));
    // Drawn, not enlarged: some 2 x 2 block is not of one colour.
    const QImage fine = twice.toImage();
    bool finer = false;
    for (int y = 0; y + 1 < fine.height() && !finer; y += 2)
        for (int x = 0; x + 1 < fine.width() && !finer; x += 2)
            finer = fine.pixel(x, y) != fine.pixel(x + 1, y + 1);
    EXPECT_TRUE(finer);
    // Ratio 3: the plain bitmap, each pixel a 3 x 3 block of its colour.
    const QImage thrice = bitmap.Picture(3.0).toImage();
    ASSERT_EQ(thrice.size(), QSize(246, 90));
    for (QPoint p : {QPoint(40, 15), QPoint(0, 0), QPoint(81, 29), QPoint(30, 12)})
        for (int d = 0; d < 3; ++d)
            EXPECT_EQ(thrice.pixel(p.x() * 3 + d, p.y() * 3 + 2 - d), plain.pixel(p));
    EXPECT_EQ(bitmap.Picture(1.25).size(), QSize(82, 30));
}

TEST(TextSegment, BackgroundMinusOneIsTheButtonFaceOfThatMoment)
{
    const QPalette saved = QApplication::palette();
    CTextSegment before("a", 0, -1);
    QPalette changed = saved;
    changed.setColor(QPalette::Button, QColor(10, 20, 30));
    QApplication::setPalette(changed);
    CTextSegment after("a", 0, -1);
    QApplication::setPalette(saved);
    EXPECT_EQ(before.m_background, CTextSegment::Pack(saved.color(QPalette::Button)));
    EXPECT_EQ(after.m_background, 10u | 20u << 8 | 30u << 16);
    EXPECT_EQ(CTextSegment("b", 0x12345678, 0xFF).m_style, 0x12345678u);
}

TEST(TextLabel, SegmentOperations)
{
    CTextLabel label;
    struct {
        int index;
        const char *text;
        int result;
    } cases[] = {{1, "x", 0}, {-1, "x", 0}, {0, "", 0}, {0, "one", 1}, {1, "three", 1}, {1, "two", 1}};
    for (const auto &c : cases) // the last one replaces "three"
        EXPECT_EQ(label.SetSegment(c.index, CTextSegment(c.text, 0, 0)), c.result) << c.index << c.text;
    ASSERT_EQ(label.GetSegmentCount(), 2);
    EXPECT_EQ(label.GetSegment(0).m_text, "one");
    EXPECT_EQ(label.GetSegment(1).m_text, "two");
    EXPECT_EQ(label.GetSegment(2).m_text, "");
    EXPECT_EQ(label.GetSegment(-1).m_style, 0u);
    EXPECT_EQ(label.SetSegment(0, CTextSegment("", 0, 0)), 0); // empty text fails even at a valid index
    EXPECT_EQ(label.GetSegment(0).m_text, "one");
    EXPECT_EQ(label.AddText("", 0, -1), 0);
    EXPECT_EQ(label.AddText("four", 0x01000000, -1), 1);
    EXPECT_EQ(label.GetSegmentCount(), 3);
    EXPECT_EQ(label.RemoveSegment(3), 0);
    EXPECT_EQ(label.RemoveSegment(0), 1);
    EXPECT_EQ(label.GetSegment(0).m_text, "two");
    label.RemoveAll();
    EXPECT_EQ(label.GetSegmentCount(), 0);
}

namespace
{
struct CFontProbe : CTextLabel {
    using CTextLabel::MakeSegmentFont;
};
} // namespace

TEST(TextLabel, DrawsSegmentsOnItsBackgroundNeverItsWindowText)
{
    SHost host;
    CFontProbe label;
    host.Place(label, {0, 0, 150, 16}, false);
    label.SetText("Title");
    label.PreSubclassWindow();
    EXPECT_FALSE(label.testAttribute(Qt::WA_TransparentForMouseEvents)); // mouse input arrives
    label.SetBackgroundColor(0 | 127 << 8 | 127 << 16);
    host.Show();
    const QImage empty = label.grab().toImage();
    for (int x = 0; x < 150; x += 7)
        for (int y = 0; y < 16; y += 5)
            ASSERT_EQ(empty.pixelColor(x, y), kTeal) << x << "," << y; // the window text is not drawn

    // Spaces show only their cells: a red background, then one that follows
    // the label's colour.
    label.AddText("    ", 0, 0xFF);
    label.AddText("    ", 0, -1);
    const int cells = QFontMetrics(label.MakeSegmentFont(label.GetSegment(0))).horizontalAdvance("    ");
    EXPECT_EQ(PixelAt(label, {1, 8}), kRed);
    EXPECT_EQ(PixelAt(label, {cells + 1, 8}), kTeal);
    label.SetBackgroundColor(0xFF0000); // blue
    EXPECT_EQ(PixelAt(label, {cells + 1, 8}), QColor(0, 0, 255));
    EXPECT_EQ(PixelAt(label, {1, 8}), kRed);

    EXPECT_EQ(label.MakeSegmentFont(CTextSegment("b", CTextSegment::kBold, 0)).weight(), 900);
    EXPECT_EQ(label.MakeSegmentFont(CTextSegment("b", 0, 0)).weight(), 400);
    const QFont styled = label.MakeSegmentFont(CTextSegment("b", CTextSegment::kItalic | CTextSegment::kUnderline, 0));
    EXPECT_TRUE(styled.italic() && styled.underline());
    EXPECT_LE(QFontMetrics(styled).height(), 16);
}

namespace
{
// A parent that records the mouse input it is given.
struct CRecorder : QWidget {
    bool event(QEvent *e) override
    {
        if (auto *m = dynamic_cast<QMouseEvent *>(e))
            m_events.push_back({m->type(), m->position().toPoint(), m->button(), m->modifiers()});
        if (e->type() == QEvent::Paint)
            ++m_paints;
        return QWidget::event(e);
    }
    struct SEvent {
        QEvent::Type type;
        QPoint at;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
    };
    std::vector<SEvent> m_events;
    int m_paints = 0;
};

struct CPaintCounter : CScrollLabel {
    void paintEvent(QPaintEvent *e) override
    {
        m_regions.push_back(e->region());
        CScrollLabel::paintEvent(e);
    }
    std::vector<QRegion> m_regions;
};
} // namespace

TEST(ScrollLabel, SpeedSetsPeriodAndDirectionOutOfRangeChangesNothing)
{
    CScrollLabel label;
    struct {
        int speed, period;
    } cases[] = {{1000, 10}, {-1000, 10}, {3, 3333}, {-7, 1428}, {500, 20}};
    for (const auto &c : cases) {
        label.SetSpeed(c.speed);
        EXPECT_EQ(label.m_speed, c.speed);
        EXPECT_EQ(label.m_period, c.period) << c.speed;
        EXPECT_NE(label.m_timerId, 0);
    }
    const int timer = label.m_timerId;
    label.SetSpeed(1001);
    label.SetSpeed(-1001);
    EXPECT_EQ(label.m_speed, 500);
    EXPECT_EQ(label.m_timerId, timer);
    label.SetSpeed(0);
    EXPECT_EQ(label.m_timerId, 0);
    EXPECT_EQ(label.m_speed, 500);
}

// Ticks are driven by hand here: a superseded timer's tick is dropped.
TEST(ScrollLabel, StepsOnePixelAndDropsStaleTicks)
{
    CScrollLabel label;
    label.resize(150, 16);
    label.PreSubclassWindow();
    label.AddText("Kestrofon", 0, -1);
    label.m_textWidth = 60; // as the last paint measured it
    label.SetSpeed(500);
    const int first = label.m_timerId;
    label.SetSpeed(500); // the first timer is not cancelled
    const int second = label.m_timerId;
    ASSERT_NE(first, second);
    label.OnTimerTick(first);
    EXPECT_EQ(label.m_offset, 0);
    EXPECT_EQ(label.m_timerId, second); // a dropped tick starts nothing
    label.OnTimerTick(second);
    EXPECT_EQ(label.m_offset, -1);
    EXPECT_NE(label.m_timerId, second);
    label.OnTimerTick(second); // once only
    EXPECT_EQ(label.m_offset, -1);

    // Leftward wrap: at -50 a 50-pixel text is just out of sight; one more
    // step brings it to the right edge.
    label.m_textWidth = 50;
    label.m_offset = -49;
    label.OnTimerTick(label.m_timerId);
    EXPECT_EQ(label.m_offset, -50);
    label.OnTimerTick(label.m_timerId);
    EXPECT_EQ(label.m_offset, 150);

    // Rightward wrap: past the right edge, back to the left edge less the width.
    label.SetSpeed(-500);
    label.m_offset = 150;
    label.OnTimerTick(label.m_timerId);
    EXPECT_EQ(label.m_offset, -50);

    // Stopped, it stays; started again, it goes on from there.
    const int last = label.m_timerId;
    label.SetSpeed(0);
    label.OnTimerTick(last);
    EXPECT_EQ(label.m_offset, -50);
    label.m_textWidth = 60;
    label.SetSpeed(500);
    label.OnTimerTick(label.m_timerId);
    EXPECT_EQ(label.m_offset, -51);

    // No segments: the timer keeps going, nothing moves.
    label.RemoveAll();
    const int before = label.m_timerId;
    label.OnTimerTick(before);
    EXPECT_EQ(label.m_offset, -51);
    EXPECT_NE(label.m_timerId, before);
}

// With the real timer: ticks arrive as posted events and each step repaints
// one column of the label and nothing of the window around it.
TEST(ScrollLabel, TimerTicksScrollOneColumnAtATime)
{
    CRecorder window;
    window.resize(300, 60);
    CPaintCounter label;
    label.setParent(&window);
    label.setGeometry(20, 20, 150, 16);
    label.PreSubclassWindow();
    label.SetBackgroundColor(0 | 127 << 8 | 127 << 16);
    label.AddText("A short title", 0, -1); // narrower than the label, it scrolls all the same
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);
    label.m_regions.clear();
    window.m_paints = 0;
    label.SetSpeed(500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return label.m_offset <= -3; }, 10000));
    label.SetSpeed(0);
    QTest::qWait(50);
    EXPECT_EQ(window.m_paints, 0);
    ASSERT_FALSE(label.m_regions.empty());
    for (const QRegion &r : label.m_regions)
        EXPECT_EQ(r.boundingRect().width(), 1) << r.boundingRect().x();
    EXPECT_GT(label.m_textWidth, 0);
    EXPECT_LT(label.m_textWidth, 150);
}

// A window no one can see costs nothing: no step, no paint and no timer
// pending while it is hidden, and the text goes on from where it stood when it
// is shown again. The same holds for a window that is only unexposed (see the
// test on an X server).
TEST(ScrollLabel, NothingRunsWhileTheWindowIsHidden)
{
    CRecorder window;
    window.resize(300, 60);
    CPaintCounter label;
    label.setParent(&window);
    label.setGeometry(20, 20, 150, 16);
    label.PreSubclassWindow();
    label.AddText("A short title", 0, -1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    label.SetSpeed(500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return label.m_offset <= -2; }, 10000));

    window.hide();
    const int offset = label.m_offset;
    EXPECT_EQ(label.m_timerId, 0);
    EXPECT_TRUE(label.Parked());
    label.m_regions.clear();
    QTest::qWait(200); // ten periods
    EXPECT_EQ(label.m_offset, offset);
    EXPECT_TRUE(label.m_regions.empty());

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(label.Parked());
    EXPECT_NE(label.m_timerId, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return label.m_offset != offset; }, 10000));
    EXPECT_EQ(label.m_offset, offset - 1);

    // Stopped while out of sight, it stays stopped when shown.
    window.hide();
    label.SetSpeed(0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(label.m_timerId, 0);
    EXPECT_FALSE(label.Parked());
}

TEST(ScrollLabel, PressesAndReleasesReachTheParentMovesAndDoubleClicksDoNot)
{
    CRecorder window;
    window.resize(300, 60);
    CScrollLabel label;
    label.setParent(&window);
    label.setGeometry(134, 38, 150, 16);
    label.PreSubclassWindow();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.m_events.clear();
    QTest::mousePress(&label, Qt::LeftButton, Qt::ShiftModifier, {5, 3});
    QTest::mouseRelease(&label, Qt::LeftButton, Qt::ShiftModifier, {5, 3});
    QTest::mousePress(&label, Qt::RightButton, {}, {7, 4}, 1000);
    QTest::mouseMove(&label, {9, 9});
    QCoreApplication::processEvents();
    ASSERT_EQ(window.m_events.size(), 3u);
    EXPECT_EQ(window.m_events[0].type, QEvent::MouseButtonPress);
    EXPECT_EQ(window.m_events[0].at, QPoint(139, 41));
    EXPECT_EQ(window.m_events[0].modifiers, Qt::ShiftModifier);
    EXPECT_EQ(window.m_events[1].type, QEvent::MouseButtonRelease);
    EXPECT_EQ(window.m_events[2].button, Qt::RightButton);
    EXPECT_EQ(window.m_events[2].at, QPoint(141, 42));
    EXPECT_EQ(label.m_lastMouse, QPoint(9, 9));
    QTest::mouseRelease(&label, Qt::RightButton, {}, {7, 4});

    window.m_events.clear();
    DoubleClick(&label, {5, 3});
    QCoreApplication::processEvents();
    int presses = 0;
    for (const auto &e : window.m_events)
        presses += e.type == QEvent::MouseButtonPress || e.type == QEvent::MouseButtonDblClick;
    EXPECT_EQ(presses, 1);
}
