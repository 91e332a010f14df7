// The player's side of the two readouts on the scripted media service: what
// the time readout shows through a track's life, the seek its release sends,
// and the end test for very long tracks.
#include "PlayerTestSupport.h"

#include "slider/SkinSlider.h"

#include <cmath>

namespace
{
class Readouts : public testing::Test
{
  protected:
    SPlayerHarness h{SPlayerHarness::ELink::None};
    CPlayerDlg &p = h.Player();
    void SetUp() override
    {
        p.OnInitDialog();
        h.SetEntries({Fixture("mpeg1-l3-cbr128.mp3"), Fixture("mpeg2-l3-cbr64.mp3")});
    }
    CSkinSlider &Time() { return *p.TimeReadout(); }
    // A press, moves by the given pixels and the release, as the mouse rules see them.
    void Drag(std::initializer_list<int> moves)
    {
        int x = 40;
        Time().OnLButtonDown(x);
        for (int d : moves)
            Time().OnMouseMove(x += d);
        Time().OnLButtonUp();
    }
};
} // namespace

TEST_F(Readouts, SetUpOverThePlaceholders)
{
    ASSERT_NE(p.TimeReadout(), nullptr);
    ASSERT_NE(p.VolumeReadout(), nullptr);
    EXPECT_EQ(Time().geometry(), QRect(290, 12, 130, 44));
    EXPECT_EQ(p.VolumeReadout()->geometry(), QRect(192, 14, 94, 16));
    EXPECT_EQ(Time().m_displayText, "00:00");
    EXPECT_EQ(Time().m_minChars, 8);
    EXPECT_FALSE(Time().m_dragEnabled);
    EXPECT_FALSE(Time().m_fractional);
    EXPECT_EQ(Time().m_segmentColor, Rgb(106, 255, 255));
    EXPECT_EQ(Time().m_bar.m_baseColor, Rgb(215, 103, 218));
    EXPECT_EQ(p.VolumeReadout()->m_mode, CSkinSlider::ModeVolume);
    EXPECT_EQ(p.VolumeReadout()->m_minChars, 5);
    EXPECT_EQ(p.VolumeReadout()->m_displayText.size(), 5u);
    EXPECT_FALSE(p.Control(kControlVolume)->isVisible()); // its text gives way
}

TEST_F(Readouts, TheTimeReadoutFollowsTheTrack)
{
    h.m_media->m_lengthMs = 187000;
    p.PlayCurrent();
    EXPECT_TRUE(Time().m_dragEnabled);
    EXPECT_FLOAT_EQ(Time().m_rangeMax, 187.0f);
    EXPECT_EQ(Time().m_displayText, " 0.00");
    h.m_media->m_positionMs = 61500;
    p.OnTick(CPlayerDlg::kTimerPosition);
    EXPECT_EQ(Time().m_displayText, "1:01");
    EXPECT_FLOAT_EQ(Time().m_value, 61.5f);
    EXPECT_TRUE(Time().m_fractional);

    h.m_media->m_positionMs = 186999; // the end: cleared, drags still accepted
    p.OnTick(CPlayerDlg::kTimerPosition);
    EXPECT_EQ(Time().m_displayText, " 0.00"); // the next entry's start
    p.StopTrack();
    EXPECT_EQ(Time().m_displayText, "00:00");
    EXPECT_FALSE(Time().m_dragEnabled);
    EXPECT_FLOAT_EQ(Time().m_value, 0.0f);
    p.NextTrack();
    EXPECT_TRUE(Time().m_dragEnabled);
}

TEST_F(Readouts, ReleaseSendsTheSeekByBitrateAndPosition)
{
    struct Case {
        int bitrate;
        float value;
        std::vector<int> moves;
        const char *command;
    } cases[] = {
        {0, 1.9f, {}, "play 2000"},          {256, 0.0f, {}, "play 2000"},
        {320, 0.0f, {3}, "play 3000"},      {0, 2.0f, {}, "play 2000"},
        {128, 0.0f, {}, "play 0"},          {128, 1.9f, {}, "play 1000"},
        {255, 61.9f, {}, "play 61000"},     {1, 58.0f, {3}, "play 61000"},
        {128, 170.0f, {40}, "play 180000"}, // held at the length
    };
    h.m_media->m_lengthMs = 180000;
    p.PlayCurrent();
    for (const Case &c : cases) {
        // The seek depends on the bitrate only through the start offset: a
        // file of the same class stands for each bitrate.
        const bool plain = CTransport::StartOffset(c.bitrate) == 0;
        p.Transport().LoadTrackInfo(Fixture(plain ? "mpeg1-l3-cbr128.mp3" : "not-an-mp3.mp3"));
        ASSERT_EQ(p.Transport().StartOffset(), CTransport::StartOffset(c.bitrate));
        Time().m_value = c.value;
        h.m_media->Take();
        int x = 40;
        Time().OnLButtonDown(x);
        for (int d : c.moves) {
            Time().OnMouseMove(x += d);
            EXPECT_FALSE(p.PositionTimerActive()); // stopped during the drag
        }
        Time().OnLButtonUp();
        EXPECT_EQ(h.m_media->Take(), std::vector<std::string>{c.command}) << c.bitrate << " " << c.value;
        EXPECT_TRUE(p.PositionTimerActive());
    }
}

TEST_F(Readouts, AReleaseWhilePausedResumesAndOneWhileStoppedIsIgnored)
{
    p.PlayCurrent();
    p.TogglePause();
    Time().m_value = 42.0f;
    h.m_media->Take();
    Drag({});
    EXPECT_EQ(p.State().m_paused, false);
    EXPECT_EQ(h.m_media->Take(), std::vector<std::string>{"play 42000"});

    p.StopTrack();
    h.m_media->Take();
    Drag({5});
    EXPECT_TRUE(h.m_media->Take().empty()); // no seek to a closed device
    EXPECT_FALSE(p.PositionTimerActive());
    EXPECT_EQ(Time().m_displayText, "00:00");

    p.SeekTo(30.0); // the same for other callers
    EXPECT_TRUE(h.m_media->Take().empty());
    p.PlayCurrent();
    h.m_media->Take();
    p.SeekTo(std::nan(""));
    p.SeekTo(-5.0);
    p.SeekTo(1e12);
    EXPECT_EQ(h.m_media->Take(),
              (std::vector<std::string>{"play 0", "play 2147483000"}));
}

// Lengths on both sides of 32768 s; the position replies are whole
// milliseconds as the service gives them.
TEST(TrackEnd, ExactForLongTracksAndAsBeforeForShortOnes)
{
    struct Case {
        double lengthMs, positionMs;
        bool ended;
    } cases[] = {
        {180000, 179998, false},     {180000, 179999, true},
        {180001, 179999, false},     {180001, 180000, false},    // the 32-bit length rounds up: as it always did
        {180001, 180001, true},      {32767999, 32767998, true}, // rounds down to 32767.998
        {32768000, 32767998, false}, {32768000, 32767999, true},
        {32768001, 32768000, true},  {40000001, 40000000, true}, // found ended again above 32768 s
        {40000001, 39999999, false}, {65535999, 65535998, true},
        {65535999, 65535997, false}, {0, 0, true},
    };
    for (const Case &c : cases) {
        const float seconds = static_cast<float>(c.lengthMs * 0.001);
        EXPECT_EQ(CTransport::TrackEnded(c.positionMs, c.lengthMs, seconds), c.ended)
            << c.lengthMs << " " << c.positionMs;
        if (c.lengthMs < 32768000) { // below 32768 s nothing changed
            EXPECT_EQ(CTransport::TrackEnded(c.positionMs, c.lengthMs, seconds),
                      (c.positionMs + 1.0) * 0.001 >= seconds);
        }
    }
    // About a quarter of lengths above 32768 s were never found ended at all.
    int neverEnded = 0;
    for (int ms = 40000000; ms < 40001000; ++ms) {
        const float seconds = static_cast<float>(ms * 0.001);
        if (!((ms + 1.0) * 0.001 >= seconds))
            ++neverEnded;
        EXPECT_TRUE(CTransport::TrackEnded(ms, ms, seconds)) << ms;
    }
    EXPECT_GT(neverEnded, 100);
}

TEST(TrackEnd, TheTickEndsAVeryLongTrack)
{
    SPlayerHarness h(SPlayerHarness::ELink::None);
    CPlayerDlg &p = h.Player();
    h.SetEntries({Fixture("mpeg1-l3-cbr128.mp3"), Fixture("mpeg2-l3-cbr64.mp3")});
    h.m_media->m_lengthMs = 40000001;
    p.PlayCurrent();
    h.m_media->m_positionMs = 40000000;
    p.OnTick(CPlayerDlg::kTimerPosition);
    EXPECT_EQ(h.List().GetCurrent(), 1);
}
