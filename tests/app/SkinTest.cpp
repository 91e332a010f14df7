// The player window's skin: bitmaps bound to the controls, the title, and
// pictures that follow the play modes.
#include "PlayerTestSupport.h"

#include <QMouseEvent>
#include <QTest>

namespace
{
const QColor kNavy(0, 0, 128), kRed(255, 0, 0);

QColor PixelOf(CPlayerDlg &p, QPoint at)
{
    return p.grab().toImage().pixelColor(at);
}

int ShownId(const CStaticControl &control)
{
    return control.Image() ? control.Image()->Id() : 0;
}

// A move of the pointer over the window's own background (the display area).
void MoveOverBackground(CPlayerDlg &p)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 5), p.mapToGlobal(QPointF(300, 5)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&p, &move);
}

struct SShownPlayer {
    SShownPlayer()
    {
        CPlayerDlg &p = m_h.Player();
        p.OnInitDialog();
        p.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&p));
    }
    SPlayerHarness m_h{SPlayerHarness::ELink::None};
};
} // namespace

TEST(PlayerSkin, BitmapsOfEveryControlAndTheTitle)
{
    SShownPlayer s;
    CPlayerDlg &p = s.m_h.Player();
    struct {
        const CSkinButton &button;
        int normal, up, pressed;
    } buttons[] = {{p.m_btnMinimize, 146, 146, 148}, {p.m_btnNext, 141, 141, 140},  {p.m_btnPlay, 134, 134, 133},
                   {p.m_btnPause, 132, 132, 131},    {p.m_btnStop, 138, 138, 137},  {p.m_btnPrev, 136, 136, 135},
                   {p.m_btnEject, 143, 143, 142},    {p.m_btnPower, 144, 144, 145}, {p.m_display, 169, 169, 168}};
    for (const auto &b : buttons) {
        EXPECT_EQ(b.button.m_bmpNormal.Id(), b.normal);
        EXPECT_EQ(b.button.m_bmpUp.Id(), b.up);
        EXPECT_EQ(b.button.m_bmpPressed.Id(), b.pressed);
    }
    struct {
        const CSkinImage &image;
        int hoverOff, hoverOn, start;
    } images[] = {{p.m_imgList, 152, 150, 151},
                  {p.m_imgRepeatAll, 158, 157, 155},
                  {p.m_imgShuffle, 162, 160, 161},
                  {p.m_imgRepeatOne, 178, 176, 177}};
    for (const auto &i : images) {
        EXPECT_EQ(i.image.m_bmpHoverOff.Id(), i.hoverOff);
        EXPECT_EQ(i.image.m_bmpHoverOn.Id(), i.hoverOn);
        EXPECT_EQ(ShownId(i.image), i.start); // the dialog's picture until the first refresh
    }
    EXPECT_EQ(ShownId(p.m_display), 168);
    EXPECT_EQ(ShownId(p.m_btnPlay), 134);
    EXPECT_EQ(p.Control(1004), &p.m_btnPlay);
    EXPECT_EQ(p.Control(CPlayerDlg::kTitleControl), &p.m_titleLabel);

    // The title: "Kestrofon" on teal, moving left at 50 pixels a second.
    ASSERT_EQ(p.m_titleLabel.GetSegmentCount(), 1);
    EXPECT_EQ(p.m_titleLabel.GetSegment(0).m_text, "Kestrofon");
    EXPECT_EQ(p.m_titleLabel.m_bkColor, 0u | 127u << 8 | 127u << 16);
    EXPECT_EQ(p.m_titleLabel.m_speed, 500);
    EXPECT_NE(p.m_titleLabel.m_timerId, 0);
    EXPECT_EQ(p.m_titleLabel.geometry(), QRect(134, 38, 150, 16));
    p.ShowTitle("Another title");
    ASSERT_EQ(p.m_titleLabel.GetSegmentCount(), 1);
    EXPECT_EQ(p.m_titleLabel.GetSegment(0).m_text, "Another title");
}

// A press on play shows the red glyph; a move over the background brings back
// every button's normal picture and shows each mode by its flag.
TEST(PlayerSkin, MoveOverTheBackgroundRefreshesThePictures)
{
    SShownPlayer s;
    CPlayerDlg &p = s.m_h.Player();
    s.m_h.SetEntries({Fixture("mpeg1-l3-cbr128.mp3")});
    MoveOverBackground(p); // the pointer arrives: the off pictures load
    const QPoint playGlyph = p.m_btnPlay.geometry().topLeft() + QPoint(38, 15);
    EXPECT_EQ(PixelOf(p, playGlyph), kNavy);
    QTest::mousePress(&p.m_btnPlay, Qt::LeftButton, {}, {10, 10});
    EXPECT_EQ(p.m_playing, 1);
    EXPECT_EQ(PixelOf(p, playGlyph + QPoint(1, 1)), kRed);
    QTest::mouseRelease(&p.m_btnPlay, Qt::LeftButton, {}, {200, 10}); // released off the button
    QTest::mousePress(&p.m_btnStop, Qt::LeftButton, {}, {10, 10}, 1000);
    EXPECT_EQ(ShownId(p.m_btnStop), 137);

    p.m_shuffle = 1; // a mode flag set elsewhere
    QTest::mousePress(&p.m_imgRepeatAll, Qt::LeftButton, {}, {5, 5}, 1000);
    EXPECT_EQ(p.m_repeatAll, 1);
    MoveOverBackground(p);
    for (const CSkinButton *b : {&p.m_btnPlay, &p.m_btnNext, &p.m_btnPower, &p.m_btnEject, &p.m_btnPause, &p.m_btnPrev,
                                 &p.m_btnStop, &p.m_btnMinimize})
        EXPECT_EQ(b->Image(), &b->m_bmpNormal);
    EXPECT_EQ(PixelOf(p, playGlyph), kNavy);
    EXPECT_EQ(ShownId(p.m_imgShuffle), 159);
    EXPECT_EQ(ShownId(p.m_imgRepeatAll), 156);
    EXPECT_EQ(ShownId(p.m_imgRepeatOne), 177);
    EXPECT_EQ(ShownId(p.m_imgList), 151);
    EXPECT_EQ(ShownId(p.m_display), 168); // the display keeps its picture
}

TEST(PlayerSkin, RefusedRepeatOneReleasesTheLatchAndShowsOff)
{
    SShownPlayer s;
    CPlayerDlg &p = s.m_h.Player();
    p.ToggleRepeatAll();
    QTest::mousePress(&p.m_imgRepeatOne, Qt::LeftButton, {}, {5, 5});
    EXPECT_EQ(p.m_repeatOne, 0);
    EXPECT_EQ(p.m_repeatAll, 1);
    EXPECT_EQ(p.m_imgRepeatOne.m_latched, 0);
    QTest::mouseRelease(&p.m_imgRepeatOne, Qt::LeftButton, {}, {5, 5});
    MoveOverBackground(p);
    EXPECT_EQ(ShownId(p.m_imgRepeatOne), 177);

    p.ToggleRepeatAll();
    p.ToggleRepeatOne();
    QTest::mousePress(&p.m_imgRepeatAll, Qt::LeftButton, {}, {5, 5}, 1000);
    EXPECT_EQ(p.m_repeatAll, 0);
    EXPECT_EQ(p.m_imgRepeatAll.m_latched, 0);
}

TEST(PlayerSkin, MinimiseLeavesTheButtonNormal)
{
    SShownPlayer s;
    CPlayerDlg &p = s.m_h.Player();
    QTest::mousePress(&p.m_btnMinimize, Qt::LeftButton, {}, {5, 5});
    EXPECT_EQ(p.m_btnMinimize.Image(), &p.m_btnMinimize.m_bmpUp);
    EXPECT_EQ(ShownId(p.m_btnMinimize), 146);
    p.showNormal();
    EXPECT_EQ(ShownId(p.m_btnMinimize), 146);
}

// The panel's mode key toggles the image of the mode each step switches on,
// and every dispatch refreshes the pictures.
TEST(PlayerSkin, PanelModeKeyTogglesTheStepsImage)
{
    SShownPlayer s;
    CPlayerDlg &p = s.m_h.Player();
    QTest::mousePress(&p.m_btnNext, Qt::LeftButton, {}, {5, 5});
    PanelKeyFlags = 0;
    p.DispatchPanelKeys(); // no key: the refresh still runs
    EXPECT_EQ(ShownId(p.m_btnNext), 141);
    EXPECT_EQ(ShownId(p.m_imgShuffle), 161);

    // Latches of shuffle, repeat one and repeat list after each step: modes
    // switched off on the way keep theirs.
    const int latches[][3] = {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 1, 0}, {1, 0, 0}, {1, 0, 0}};
    for (int step = 0; step < 6; ++step) {
        PanelKeyFlags = kPanelKeyMode;
        p.DispatchPanelKeys();
        EXPECT_EQ(p.m_imgShuffle.m_latched, latches[step][0]) << step;
        EXPECT_EQ(p.m_imgRepeatOne.m_latched, latches[step][1]) << step;
        EXPECT_EQ(p.m_imgRepeatAll.m_latched, latches[step][2]) << step;
        EXPECT_EQ(p.m_imgShuffle.Image() == &p.m_imgShuffle.m_bmpOn, p.m_shuffle == 1) << step;
        EXPECT_EQ(p.m_imgRepeatOne.Image() == &p.m_imgRepeatOne.m_bmpOn, p.m_repeatOne == 1) << step;
        EXPECT_EQ(p.m_imgRepeatAll.Image() == &p.m_imgRepeatAll.m_bmpOn, p.m_repeatAll == 1) << step;
    }
    PanelKeyFlags = 0;
}

// Next, double-clicked, moves on by one entry; Pause, double-clicked, pauses.
TEST(PlayerSkin, DoubleClickOnAButtonIsOnePress)
{
    SShownPlayer s;
    CPlayerDlg &p = s.m_h.Player();
    s.m_h.SetEntries({Fixture("mpeg1-l3-cbr128.mp3"), Fixture("mpeg2-l3-cbr64.mp3"), Fixture("short.mp3")});
    p.PlayCurrent();
    // As the window system delivers it: two presses and releases in quick
    // succession, which the platform reports as a double click.
    QTest::mouseDClick(p.windowHandle(), Qt::LeftButton, {}, p.m_btnNext.geometry().topLeft() + QPoint(5, 5));
    EXPECT_EQ(p.m_currentPath, Fixture("mpeg2-l3-cbr64.mp3"));
    QTest::mouseDClick(p.windowHandle(), Qt::LeftButton, {}, p.m_btnPause.geometry().topLeft() + QPoint(5, 5));
    EXPECT_EQ(p.m_paused, 1);
}

TEST(PlayerSkin, DisplayAndTitleLeavePressesToTheWindow)
{
    SShownPlayer s;
    CPlayerDlg &p = s.m_h.Player();
    EXPECT_TRUE(p.m_display.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(p.m_display.Notifies());
    EXPECT_EQ(p.childAt(10, 10), nullptr); // the display area is the window's own
    EXPECT_EQ(p.childAt(150, 45), &p.m_titleLabel);
    QTest::mousePress(&p.m_titleLabel, Qt::LeftButton, {}, {5, 3});
    QTest::mouseRelease(&p.m_titleLabel, Qt::LeftButton, {}, {5, 3});
    QCoreApplication::processEvents();
    EXPECT_EQ(p.m_playing, 0); // no command
    EXPECT_EQ(ShownId(p.m_display), 168);
}
