// The master volume when its sound server stops answering or goes away: a private server that the test stops
// with SIGSTOP, resumes, kills and starts again.
#include "volume/MasterVolume.h"

#include "platform/mixer/AlsaMixerLayer.h"
#include "support/PrivateSoundServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace std::chrono_literals;
using testsupport::CPrivateSoundServer;

namespace
{

using Volumes = std::vector<std::uint32_t>;

class SoundServerOutage : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(server.Started()) << "pulseaudio did not start"; }

    // Runs the event loop until done() or the deadline.
    template <typename Done> bool RunEventsUntil(Done done, std::chrono::milliseconds bound = 10s)
    {
        QDeadlineTimer deadline(bound);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return done();
    }

    int argc = 1;
    char name[8] = "test";
    char *argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    CPrivateSoundServer server;
    CAlsaMixerLayer layer;
};

} // namespace

TEST_F(SoundServerOutage, AStoppedServerHoldsNoCallerAndTheLatestVolumeLandsWhenItResumes)
{
    CMasterVolume follower(layer);
    ASSERT_TRUE(follower.IsAvailable());
    ASSERT_EQ(follower.GetMaximum(), 65536u);

    server.Stop();
    // What the readout does at releases and wheel steps; each would wait for the server if it were asked.
    for (std::uint32_t value : {20000u, 30000u, 40000u}) {
        CMasterVolume release(layer);
        ASSERT_TRUE(release.IsAvailable());
        release.SetVolume(value);
        EXPECT_EQ(release.GetVolume(), value);
    }
    EXPECT_EQ(follower.GetVolume(), 40000u);
    EXPECT_FALSE(follower.Settle(300ms)); // the server holds the write

    server.Resume();
    EXPECT_TRUE(follower.Settle(10s));
    EXPECT_TRUE(RunEventsUntil([&] { return server.Volumes() == Volumes{40000, 40000}; })) << server.Volumes()[0];
    EXPECT_EQ(follower.GetVolume(), 40000u);
}

TEST_F(SoundServerOutage, AfterTheServerRestartsVolumesReachItAndItsChangesComeBack)
{
    CMasterVolume volume(layer);
    std::vector<std::uint32_t> seen;
    volume.SetChangeHandler([&seen](std::uint32_t value, std::uint32_t) { seen.push_back(value); }, 0);
    volume.SetVolume(30000);
    ASSERT_TRUE(volume.Settle(10s));
    ASSERT_EQ(server.Volumes(), (Volumes{30000, 30000}));

    server.Kill();
    ASSERT_TRUE(server.Start());
    ASSERT_EQ(server.Volumes(), (Volumes{65536, 65536})); // a new server, at full volume

    volume.SetVolume(25000);
    EXPECT_EQ(volume.GetVolume(), 25000u);
    EXPECT_TRUE(RunEventsUntil([&] { return server.Volumes() == Volumes{25000, 25000}; })) << server.Volumes()[0];

    // The new connection reports changes made elsewhere, and a new instance shares it.
    server.SetVolumes("12345");
    EXPECT_TRUE(RunEventsUntil([&] { return !seen.empty() && seen.back() == 12345; }));
    CMasterVolume fresh(layer);
    EXPECT_EQ(fresh.GetVolume(), 12345u);
}

TEST_F(SoundServerOutage, ChangesMadeWhileTheServerWasDownAreNotLost)
{
    CMasterVolume volume(layer);
    ASSERT_TRUE(volume.IsAvailable());
    server.Kill();
    volume.SetVolume(15000); // nobody to take it: it waits for the next server
    EXPECT_EQ(volume.GetVolume(), 15000u);
    ASSERT_TRUE(server.Start());
    EXPECT_TRUE(RunEventsUntil([&] { return server.Volumes() == Volumes{15000, 15000}; })) << server.Volumes()[0];
}

// A player started before its sound server (at login) gets the volume control once the server is up, and a
// volume set meanwhile lands on it.
TEST_F(SoundServerOutage, AServerThatComesUpAfterTheStartIsFound)
{
    server.Kill();
    CMasterVolume volume(layer);
    EXPECT_FALSE(volume.IsAvailable());
    std::vector<std::uint32_t> seen;
    volume.SetChangeHandler([&seen](std::uint32_t value, std::uint32_t) { seen.push_back(value); }, 0);

    ASSERT_TRUE(server.Start());
    EXPECT_TRUE(RunEventsUntil([&] { return volume.IsAvailable(); }));
    EXPECT_EQ(volume.GetMaximum(), 65536u);
    EXPECT_TRUE(RunEventsUntil([&] { return !seen.empty(); })) << "no notice of the control found late";
    volume.SetVolume(20000);
    EXPECT_TRUE(RunEventsUntil([&] { return server.Volumes() == Volumes{20000, 20000}; })) << server.Volumes()[0];
}
