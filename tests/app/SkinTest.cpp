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
    } buttons[] = {{p.Button(kControlMinimize), 146, 146, 148}, {p.Button(kControlNext), 141, 141, 140},  {p.Button(kControlPlay), 134, 134, 133},
                   {p.Button(kControlPause), 132, 132, 131},    {p.Button(kControlStop), 138, 138, 137},  {p.Button(kControlPrevious), 136, 136, 135},
                   {p.Button(kControlEject), 143, 143, 142},    {p.Button(kControlPower), 144, 144, 145}, {p.Button(kControlDisplay), 169, 169, 168}};
    for (const auto &b : buttons) {
        EXPECT_EQ(b.button.m_bmpNormal.Id(), b.normal);
        EXPECT_EQ(b.button.m_bmpUp.Id(), b.up);
        EXPECT_EQ(b.button.m_bmpPressed.Id(), b.pressed);
    }
    struct {
        const CSkinImage &image;
        int hoverOff, hoverOn, start;
    } images[] = {{p.ModeImage(kControlPlaylist), 152, 150, 151},
                  {p.ModeImage(kControlRepeatAll), 158, 157, 155},
                  {p.ModeImage(kControlShuffle), 162, 160, 161},
                  {p.ModeImage(kControlRepeatOne), 178, 176, 177}};
    for (const auto &i : images) {
        EXPECT_EQ(i.image.m_bmpHoverOff.Id(), i.hoverOff);
        EXPECT_EQ(i.image.m_bmpHoverOn.Id(), i.hoverOn);
        EXPECT_EQ(ShownId(i.image), i.start); // the dialog's picture until the first refresh
    }
    EXPECT_EQ(ShownId(p.Button(kControlDisplay)), 168);
    EXPECT_EQ(ShownId(p.Button(kControlPlay)), 134);
    EXPECT_EQ(p.Control(1004), &p.Button(kControlPlay));
    EXPECT_EQ(p.Control(kControlTitle), &p.TitleLabel());

    // The title: "Kestrofon" on teal, moving left at 50 pixels a second.
    ASSERT_EQ(p.TitleLabel().GetSegmentCount(), 1);
    EXPECT_EQ(p.TitleLabel().GetSegment(0).m_text, "Kestrofon");
    EXPECT_EQ(p.TitleLabel().m_bkColor, 0u | 127u << 8 | 127u << 16);
    EXPECT_EQ(p.TitleLabel().m_speed, 500);
    EXPECT_NE(p.TitleLabel().m_timerId, 0);
    EXPECT_EQ(p.TitleLabel().geometry(), QRect(134, 38, 150, 16));
    p.ShowTitle("Another title");
    ASSERT_EQ(p.TitleLabel().GetSegmentCount(), 1);
    EXPECT_EQ(p.TitleLabel().GetSegment(0).m_text, "Another title");
}

// A press on play shows the red glyph; a move over the background brings back
// every button's normal picture and shows each mode by its flag.
TEST(PlayerSkin, MoveOverTheBackgroundRefreshesThePictures)
{
    SShownPlayer s;
    CPlayerDlg &p = s.m_h.Player();
    s.m_h.SetEntries({Fixture("mpeg1-l3-cbr128.mp3")});
    MoveOverBackground(p); // the pointer arrives: the off pictures load
    const QPoint playGlyph = p.Button(kControlPlay).geometry().topLeft() + QPoint(38, 15);
    EXPECT_EQ(PixelOf(p, playGlyph), kNavy);
    QTest::mousePress(&p.Button(kControlPlay), Qt::LeftButton, {}, {10, 10});
    EXPECT_EQ(p.State().m_playing, true);
    EXPECT_EQ(PixelOf(p, playGlyph + QPoint(1, 1)), kRed);
    QTest::mouseRelease(&p.Button(kControlPlay), Qt::LeftButton, {}, {200, 10}); // released off the button
    QTest::mousePress(&p.Button(kControlStop), Qt::LeftButton, {}, {10, 10}, 1000);
    EXPECT_EQ(ShownId(p.Button(kControlStop)), 137);

    p.ToggleShuffle(); // a mode set elsewhere: the image's latch does not know
    QTest::mousePress(&p.ModeImage(kControlRepeatAll), Qt::LeftButton, {}, {5, 5}, 1000);
    EXPECT_EQ(p.State().m_repeatAll, true);
    MoveOverBackground(p);
    for (const CSkinButton *b : {&p.Button(kControlPlay), &p.Button(kControlNext), &p.Button(kControlPower), &p.Button(kControlEject), &p.Button(kControlPause), &p.Button(kControlPrevious),
                                 &p.Button(kControlStop), &p.Button(kControlMinimize)})
        EXPECT_EQ(b->Image(), &b->m_bmpNormal);
    EXPECT_EQ(PixelOf(p, playGlyph), kNavy);
    EXPECT_EQ(ShownId(p.ModeImage(kControlShuffle)), 159);
    EXPECT_EQ(ShownId(p.ModeImage(kControlRepeatAll)), 156);
    EXPECT_EQ(ShownId(p.ModeImage(kControlRepeatOne)), 177);
    EXPECT_EQ(ShownId(p.ModeImage(kControlPlaylist)), 151);
    EXPECT_EQ(ShownId(p.Button(kControlDisplay)), 168); // the display keeps its picture
}

TEST(PlayerSkin, RefusedRepeatOneReleasesTheLatchAndShowsOff)
{
    SShownPlayer s;
    CPlayerDlg &p = s.m_h.Player();
    p.ToggleRepeatAll();
    QTest::mousePress(&p.ModeImage(kControlRepeatOne), Qt::LeftButton, {}, {5, 5});
    EXPECT_EQ(p.State().m_repeatOne, false);
    EXPECT_EQ(p.State().m_repeatAll, true);
    EXPECT_EQ(p.ModeImage(kControlRepeatOne).m_latched, 0);
    QTest::mouseRelease(&p.ModeImage(kControlRepeatOne), Qt::LeftButton, {}, {5, 5});
    MoveOverBackground(p);
    EXPECT_EQ(ShownId(p.ModeImage(kControlRepeatOne)), 177);

    p.ToggleRepeatAll();
    p.ToggleRepeatOne();
    QTest::mousePress(&p.ModeImage(kControlRepeatAll), Qt::LeftButton, {}, {5, 5}, 1000);
    EXPECT_EQ(p.State().m_repeatAll, false);
    EXPECT_EQ(p.ModeImage(kControlRepeatAll).m_latched, 0);
}

TEST(PlayerSkin, MinimiseLeavesTheButtonNormal)
{
    SShownPlayer s;
    CPlayerDlg &p = s.m_h.Player();
    QTest::mousePress(&p.Button(kControlMinimize), Qt::LeftButton, {}, {5, 5});
    EXPECT_EQ(p.Button(kControlMinimize).Image(), &p.Button(kControlMinimize).m_bmpUp);
    EXPECT_EQ(ShownId(p.Button(kControlMinimize)), 146);
    p.showNormal();
    EXPECT_EQ(ShownId(p.Button(kControlMinimize)), 146);
}

// The panel's mode key toggles the image of the mode each step switches on,
// and every dispatch refreshes the pictures.
TEST(PlayerSkin, PanelModeKeyTogglesTheStepsImage)
{
    SShownPlayer s;
    CPlayerDlg &p = s.m_h.Player();
    QTest::mousePress(&p.Button(kControlNext), Qt::LeftButton, {}, {5, 5});
    p.Panel().DispatchKeys(); // no key: the refresh still runs
    EXPECT_EQ(ShownId(p.Button(kControlNext)), 141);
    EXPECT_EQ(ShownId(p.ModeImage(kControlShuffle)), 161);

    // Latches of shuffle, repeat one and repeat list after each step: modes
    // switched off on the way keep theirs.
    const int latches[][3] = {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 1, 0}, {1, 0, 0}, {1, 0, 0}};
    for (int step = 0; step < 6; ++step) {
        p.Panel().Link().SetKeyFlags(kPanelKeyMode);
        p.Panel().DispatchKeys();
        EXPECT_EQ(p.ModeImage(kControlShuffle).m_latched, latches[step][0]) << step;
        EXPECT_EQ(p.ModeImage(kControlRepeatOne).m_latched, latches[step][1]) << step;
        EXPECT_EQ(p.ModeImage(kControlRepeatAll).m_latched, latches[step][2]) << step;
        EXPECT_EQ(p.ModeImage(kControlShuffle).Image() == &p.ModeImage(kControlShuffle).m_bmpOn, p.State().m_shuffle) << step;
        EXPECT_EQ(p.ModeImage(kControlRepeatOne).Image() == &p.ModeImage(kControlRepeatOne).m_bmpOn, p.State().m_repeatOne) << step;
        EXPECT_EQ(p.ModeImage(kControlRepeatAll).Image() == &p.ModeImage(kControlRepeatAll).m_bmpOn, p.State().m_repeatAll) << step;
    }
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
    QTest::mouseDClick(p.windowHandle(), Qt::LeftButton, {}, p.Button(kControlNext).geometry().topLeft() + QPoint(5, 5));
    EXPECT_EQ(p.State().m_currentPath, Fixture("mpeg2-l3-cbr64.mp3"));
    QTest::mouseDClick(p.windowHandle(), Qt::LeftButton, {}, p.Button(kControlPause).geometry().topLeft() + QPoint(5, 5));
    EXPECT_EQ(p.State().m_paused, true);
}

TEST(PlayerSkin, DisplayAndTitleLeavePressesToTheWindow)
{
    SShownPlayer s;
    CPlayerDlg &p = s.m_h.Player();
    EXPECT_TRUE(p.Button(kControlDisplay).testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(p.Button(kControlDisplay).Notifies());
    EXPECT_EQ(p.childAt(10, 10), nullptr); // the display area is the window's own
    EXPECT_EQ(p.childAt(150, 45), &p.TitleLabel());
    QTest::mousePress(&p.TitleLabel(), Qt::LeftButton, {}, {5, 3});
    QTest::mouseRelease(&p.TitleLabel(), Qt::LeftButton, {}, {5, 3});
    QCoreApplication::processEvents();
    EXPECT_EQ(p.State().m_playing, false); // no command
    EXPECT_EQ(ShownId(p.Button(kControlDisplay)), 168);
}
