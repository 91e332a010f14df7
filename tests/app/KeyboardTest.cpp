// The player window's keys: each runs its button's operation, with the
// operation's own refusals; held keys repeat only where that makes sense.
#include "PlayerTestSupport.h"
#include "slider/SkinSlider.h"
#include "volume/FakeMixerLayer.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QTest>
#include <QToolTip>

namespace
{
struct KeyboardTest : testing::Test {
    KeyboardTest()
    {
        p.OnInitDialog();
        p.show();
        h.SetEntries({Fixture("mpeg1-l3-cbr128.mp3"), Fixture("mpeg2-l3-cbr64.mp3"), Fixture("id3v1-1.mp3")});
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&p, Qt::Key(key), modifiers);
    }
    void HeldKey(int key)
    {
        QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(&p, &repeat);
    }
    std::vector<std::string> Sent() { return h.m_media->Take(); }

    SPlayerHarness h{SPlayerHarness::ELink::None};
    CPlayerDlg &p = h.Player();
};

TEST_F(KeyboardTest, TransportKeysRunTheButtonsOperations)
{
    Key(Qt::Key_X); // play
    EXPECT_EQ(p.State().m_playing, true);
    EXPECT_EQ(p.State().m_currentPath, Fixture("mpeg1-l3-cbr128.mp3"));
    Key(Qt::Key_C); // pause, and again resume, as the pause button does
    EXPECT_EQ(p.State().m_paused, true);
    Key(Qt::Key_C);
    EXPECT_EQ(p.State().m_paused, false);
    Key(Qt::Key_B); // next
    EXPECT_EQ(p.State().m_currentPath, Fixture("mpeg2-l3-cbr64.mp3"));
    Key(Qt::Key_Z); // previous
    EXPECT_EQ(p.State().m_currentPath, Fixture("mpeg1-l3-cbr128.mp3"));
    Key(Qt::Key_V); // stop
    EXPECT_EQ(p.State().m_playing, false);
    Sent();

    Key(Qt::Key_Space); // stopped: play
    EXPECT_EQ(p.State().m_playing, true);
    EXPECT_EQ(p.State().m_paused, false);
    Sent();
    Key(Qt::Key_Space); // playing: pause
    EXPECT_EQ(p.State().m_paused, true);
    EXPECT_EQ(Sent(), std::vector<std::string>{"pause"});
    Key(Qt::Key_Space); // paused: resume
    EXPECT_EQ(p.State().m_paused, false);
    EXPECT_EQ(Sent(), std::vector<std::string>{"resume"});

    // Held down, b moves on once; with Ctrl it is not the player's key.
    Key(Qt::Key_B);
    HeldKey(Qt::Key_B);
    HeldKey(Qt::Key_B);
    EXPECT_EQ(p.State().m_currentPath, Fixture("mpeg2-l3-cbr64.mp3"));
    Key(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(p.State().m_currentPath, Fixture("mpeg2-l3-cbr64.mp3"));
    Key(Qt::Key_B, Qt::ShiftModifier); // caps: the same key
    EXPECT_EQ(p.State().m_currentPath, Fixture("id3v1-1.mp3"));

    // Enter and Escape still do nothing.
    Key(Qt::Key_Return);
    Key(Qt::Key_Escape);
    EXPECT_TRUE(p.isVisible());
}

TEST_F(KeyboardTest, ModeAndWindowKeys)
{
    Key(Qt::Key_R);
    EXPECT_EQ(p.State().m_repeatAll, true);
    Key(Qt::Key_T); // refused while repeat list is on, as its button is
    EXPECT_EQ(p.State().m_repeatOne, false);
    Key(Qt::Key_R);
    Key(Qt::Key_T);
    EXPECT_EQ(p.State().m_repeatAll, false);
    EXPECT_EQ(p.State().m_repeatOne, true);
    Key(Qt::Key_R); // refused while repeat one is on
    EXPECT_EQ(p.State().m_repeatAll, false);
    Key(Qt::Key_S);
    EXPECT_EQ(p.State().m_shuffle, true);
    HeldKey(Qt::Key_S); // held: no flipping back and forth
    EXPECT_EQ(p.State().m_shuffle, true);
    Key(Qt::Key_S);
    EXPECT_EQ(p.State().m_shuffle, false);

    Key(Qt::Key_L); // during the start-up countdown: ends it and shows the list
    EXPECT_EQ(p.State().m_playlistShown, true);
    EXPECT_EQ(p.State().m_autoHideCount, 6);
    EXPECT_TRUE(p.PlaylistWindow()->isVisible());
    Key(Qt::Key_L);
    EXPECT_EQ(p.State().m_playlistShown, false);
    EXPECT_FALSE(p.PlaylistWindow()->isVisible());

    Key(Qt::Key_I); // the Edit Track command; nothing else changes
    EXPECT_EQ(p.State().m_playing, false);
    EXPECT_TRUE(p.isVisible());
}

TEST_F(KeyboardTest, ArrowsSeekFiveSecondsWithinTheTrack)
{
    Key(Qt::Key_Left); // nothing plays: no command
    Key(Qt::Key_Right);
    EXPECT_TRUE(Sent().empty());

    Key(Qt::Key_X); // 128 kbit/s, 180 s long
    Sent();
    struct Case {
        std::uint32_t positionMs;
        int key;
        const char *command;
    };
    const Case cases[] = {
        {60000, Qt::Key_Right, "play 65000"},
        {60400, Qt::Key_Left, "play 55000"},
        {3000, Qt::Key_Left, "play 0"},         // not before the start
        {177000, Qt::Key_Right, "play 180000"}, // not past the end
    };
    for (const Case &c : cases) {
        h.m_media->m_positionMs = c.positionMs;
        Key(c.key);
        const std::vector<std::string> sent = Sent();
        ASSERT_EQ(sent.size(), 2u) << c.positionMs;
        EXPECT_EQ(sent[0], "status");
        EXPECT_EQ(sent[1], c.command);
    }
    // Held down, the seek goes on.
    h.m_media->m_positionMs = 60000;
    HeldKey(Qt::Key_Right);
    EXPECT_EQ(Sent().back(), "play 65000");

    // Paused, a seek plays on from the new place, as the time readout's does.
    Key(Qt::Key_C);
    Sent();
    Key(Qt::Key_Right);
    EXPECT_EQ(p.State().m_paused, false);
    EXPECT_EQ(Sent().back(), "play 65000");
}

// The volume readout keeps the mixer it was made with, so the fake mixer goes
// in before the window's set-up.
TEST(KeyboardVolumeTest, UpAndDownMoveTheMasterVolumeByAThirtySecond)
{
    SPlayerHarness h{SPlayerHarness::ELink::None};
    CPlayerDlg &p = h.Player();
    auto mixer = std::make_unique<CFakeMixerLayer>();
    CFakeMixerLayer &fake = *mixer;
    fake.log.values[kFakeVolumeControl.controlId] = {32768, 32768};
    p.Platform().m_mixer = std::move(mixer);
    p.OnInitDialog();
    p.show();
    const auto Key = [&p](int key) { QTest::keyClick(&p, Qt::Key(key)); };
    const auto HeldKey = [&p](int key) {
        QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(&p, &repeat);
    };

    Key(Qt::Key_Up);
    const std::uint32_t up = fake.log.values[kFakeVolumeControl.controlId][0];
    EXPECT_NEAR(up, 32768 + 65535 / 32.0, 1.0);
    Key(Qt::Key_Down);
    HeldKey(Qt::Key_Down); // held: keeps going
    EXPECT_NEAR(fake.log.values[kFakeVolumeControl.controlId][0], 32768 - 65535 / 32.0, 2.0);

    fake.log.values[kFakeVolumeControl.controlId] = {65000, 65000};
    Key(Qt::Key_Up); // not past the top
    EXPECT_EQ(fake.log.values[kFakeVolumeControl.controlId][0], 65535u);
    fake.log.values[kFakeVolumeControl.controlId] = {100, 100};
    Key(Qt::Key_Down); // nor below the bottom
    EXPECT_EQ(fake.log.values[kFakeVolumeControl.controlId][0], 0u);
}
} // namespace

// Every skin control and both readouts say what they do and by which key; the display and the scrolling title,
// which let the mouse through, are hinted by the window, the title with the whole of what it scrolls.
TEST_F(KeyboardTest, EveryControlHasAHintNamingItsKey)
{
    const std::pair<int, const char *> keyed[] = {
        {kControlPrevious, "Previous track (Z)"}, {kControlPlay, "Play (X)"},
        {kControlPause, "Pause or resume (C)"},   {kControlStop, "Stop (V)"},
        {kControlNext, "Next track (B)"},         {kControlPlaylist, "Show or hide the playlist (L)"},
        {kControlRepeatAll, "Repeat the list (R)"}, {kControlRepeatOne, "Repeat the track (T)"},
        {kControlShuffle, "Shuffle (S)"},
    };
    for (const auto &[id, hint] : keyed)
        EXPECT_EQ(p.Control(id)->toolTip().toStdString(), hint);
    for (int id : {kControlEject, kControlMinimize, kControlPower})
        EXPECT_FALSE(p.Control(id)->toolTip().isEmpty()) << id;
    EXPECT_TRUE(p.TimeReadout()->toolTip().contains("seek"));
    EXPECT_TRUE(p.VolumeReadout()->toolTip().contains("volume"));

    const auto hintAt = [&](QPoint at) {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, at, p.mapToGlobal(at));
        QApplication::sendEvent(&p, &help);
        return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
    };
    const QPoint title = p.TitleLabel().geometry().center();
    const QPoint display(CPlayerDlg::DisplayRect().left() + 4, CPlayerDlg::DisplayRect().bottom() - 4);
    EXPECT_EQ(hintAt(display), "Track details: double-click (I)");
    h.SetEntries({Fixture("id3v1-1.mp3")});
    p.PlayCurrent();
    WaitForTags(p);
    const STrackDescription &d = p.State().m_description;
    ASSERT_FALSE(d.title.empty());
    EXPECT_EQ(hintAt(title), d.artist + " - " + d.title + "\nTrack details: double-click (I)");
    QToolTip::hideText();
}
