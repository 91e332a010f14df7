// CMasterVolume on the real ALSA layer against the test sound server. pactl changes and reads the null sink
// from outside, as another mixer application would.
#include "volume/MasterVolume.h"

#include "platform/mixer/AlsaMixerLayer.h"

#include "../platform/mixer/TestSink.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

using namespace testsink;

namespace
{

constexpr std::uint32_t kInvalid = CMasterVolume::kInvalidValue;

// Members are destroyed in reverse order, after the test body's own locals: each CMasterVolume
// goes first, then the layer it was built on, and the restorer last.
class SoundServerVolume : public ::testing::Test
{
  protected:
    CSinkRestorer restorer;
    CAlsaMixerLayer layer;
};

} // namespace

TEST_F(SoundServerVolume, ReadsTheRangeAndTheCurrentVolume)
{
    SetVolumes("50%");
    CMasterVolume volume(layer);
    ASSERT_TRUE(volume.IsAvailable());
    EXPECT_EQ(volume.GetMinimum(), 0u);
    EXPECT_EQ(volume.GetMaximum(), 65536u);
    EXPECT_EQ(volume.GetSteps(), 65536u);
    // Half of the maximum: 65536 / 2 = 32768.
    EXPECT_EQ(volume.GetVolume(), 32768u);
}

TEST_F(SoundServerVolume, WritesReachTheServerAndValuesOnePastEitherBoundAreIgnored)
{
    SetVolumes("12345");
    CMasterVolume volume(layer);
    volume.SetVolume(65537);
    volume.SetVolume(kInvalid); // one below the minimum 0, as an unsigned number
    // 12345 lies away from both bounds, so a value clamped to 65536 or 0 instead of ignored would
    // show here.
    EXPECT_EQ(Volumes(), (std::vector<std::uint32_t>{12345, 12345}));

    // The bounds themselves are accepted: 65536 and 0 both reach the server.
    volume.SetVolume(65536);
    EXPECT_EQ(Volumes(), (std::vector<std::uint32_t>{65536, 65536}));
    volume.SetVolume(0);
    EXPECT_EQ(Volumes(), (std::vector<std::uint32_t>{0, 0}));
    volume.SetVolume(20000);
    EXPECT_EQ(Volumes(), (std::vector<std::uint32_t>{20000, 20000}));
    EXPECT_EQ(volume.GetVolume(), 20000u);
}

TEST_F(SoundServerVolume, ReadGivesTheFirstChannelAndAWriteLevelsBoth)
{
    SetVolumes("30% 60%");
    const std::vector<std::uint32_t> apart = Volumes();
    ASSERT_EQ(apart.size(), 2u);
    // With equal channels the read below could not tell the first channel from the second.
    ASSERT_NE(apart[0], apart[1]);

    CMasterVolume volume(layer);
    EXPECT_EQ(volume.GetVolume(), apart[0]);
    volume.SetVolume(40000);
    EXPECT_EQ(Volumes(), (std::vector<std::uint32_t>{40000, 40000}));
}

TEST_F(SoundServerVolume, DisableAndEnableLineMuteAndUnmute)
{
    // Starting unmuted makes the mute seen below the work of DisableLine.
    SetMuted(false);
    CMasterVolume volume(layer);
    volume.DisableLine();
    EXPECT_TRUE(Muted());
    volume.EnableLine();
    EXPECT_FALSE(Muted());
}

TEST_F(SoundServerVolume, NothingStaysOpenWhenAnInstanceEnds)
{
    // Taken once the fixture's layer exists, so a difference later comes from the instance.
    const int before = OpenDescriptors();
    {
        CMasterVolume volume(layer);
        EXPECT_NE(volume.GetVolume(), kInvalid);
        // Shows that the count notices an open mixer; without this the equality below could hold
        // trivially.
        EXPECT_GT(OpenDescriptors(), before);
    }
    EXPECT_EQ(OpenDescriptors(), before);

    // Names that match no device make the opening fail; the last count then covers that path too.
    CAlsaMixerLayer missing("kestrofon_no_such_pcm", "kestrofon_no_such_ctl");
    {
        CMasterVolume volume(missing);
        EXPECT_FALSE(volume.IsAvailable());
        EXPECT_EQ(volume.GetVolume(), kInvalid);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(SoundServerVolume, AChangeMadeElsewhereReachesTheHandlerWhileTheInstanceLives)
{
    // QCoreApplication keeps references to argc and argv, so they are declared before it and
    // outlive it.
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    SetVolumes("50%");
    // Counted after the application is built, so that descriptors of its event loop are in both
    // counts.
    const int before = OpenDescriptors();
    {
        CMasterVolume volume(layer);
        std::vector<std::uint32_t> values;
        std::uint32_t data = 0;
        volume.SetChangeHandler(
            [&](std::uint32_t value, std::uint32_t handlerData) {
                values.push_back(value);
                data = handlerData;
            },
            77);

        SetVolumes("25%");
        QDeadlineTimer deadline(2000);
        // Ends at the first report or after two seconds, so a lost notice fails the assertion
        // below instead of hanging.
        while (values.empty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_FALSE(values.empty());
        // One change may be reported in several calls, so the last value is the one compared.
        EXPECT_EQ(values.back(), Volumes()[0]);
        EXPECT_EQ(data, 77u);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}
