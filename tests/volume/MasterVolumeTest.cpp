// CMasterVolume over a fake mixer layer: the paths a real sound server cannot be made to take.
#include "volume/MasterVolume.h"
#include "volume/MixerWorker.h"

#include "../platform/mixer/TestSink.h"
#include "FakeMixerLayer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace
{

constexpr std::uint32_t kInvalid = CMasterVolume::kInvalidValue;
using Write = FakeMixerLog::Write;

struct HandlerCall {
    std::uint32_t value;
    std::uint32_t data;
    bool operator==(const HandlerCall &) const = default;
};

// Runs the event loop until done() or half a second has passed.
template <typename Done> void RunEventsUntil(Done done)
{
    QDeadlineTimer deadline(500);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

} // namespace

TEST(MasterVolume, OpensTheMixerOfTheDefaultOutputAndReadsTheRange)
{
    CFakeMixerLayer layer;
    layer.log.values[5] = {1000, 2000};
    CMasterVolume volume(layer);

    EXPECT_TRUE(volume.IsAvailable());
    const WaveFormat &probe = layer.log.probedFormat;
    EXPECT_EQ(probe.formatTag, kWaveFormatPcm);
    EXPECT_EQ(probe.channels, 1);
    EXPECT_EQ(probe.samplesPerSec, 22050u);
    EXPECT_EQ(probe.avgBytesPerSec, 44100u);
    EXPECT_EQ(probe.blockAlign, 2);
    EXPECT_EQ(probe.bitsPerSample, 16);
    EXPECT_EQ(layer.log.openedId, 7u);
    EXPECT_EQ(layer.log.liveDevices, 1);

    EXPECT_EQ(volume.GetMinimum(), 0u);
    EXPECT_EQ(volume.GetMaximum(), 65535u);
    EXPECT_EQ(volume.GetSteps(), 256u);
    EXPECT_EQ(volume.GetVolume(), 1000u); // the first channel
}

TEST(MasterVolume, WritesEveryChannelOnlyWithinTheBounds)
{
    CFakeMixerLayer layer;
    layer.setup.controls = {{5, kMixerControlVolume, 0, 0, 100, 200, 100}};
    layer.log.values[5] = {150, 180};
    CMasterVolume volume(layer);

    const std::pair<std::uint32_t, bool> cases[] = {{99, false},  {100, true}, {200, true},
                                                    {201, false}, {0, false},  {kInvalid, false}};
    for (const auto &[value, written] : cases) {
        layer.log.writes.clear();
        volume.SetVolume(value);
        if (written)
            EXPECT_EQ(layer.log.writes, (std::vector<Write>{{5, 2, 0, {value, value}}})) << value;
        else
            EXPECT_TRUE(layer.log.writes.empty()) << value;
    }
    EXPECT_EQ(volume.GetVolume(), 200u); // both channels levelled by the last write
}

// Every way of not being available: the reads give 0xFFFFFFFF, writes do nothing, and whatever was opened is
// closed again by the end of construction (or, for a line without a usable volume control, at destruction).
TEST(MasterVolume, EveryFailureLeavesAnUnavailableInstanceAndNothingOpen)
{
    struct Case {
        const char *name;
        void (*breakIt)(FakeMixerSetup &);
        bool openWhileAlive;
    };
    const Case cases[] = {
        {"no mixer", [](FakeMixerSetup &s) { s.deviceCount = 0; }, false},
        {"no usable output", [](FakeMixerSetup &s) { s.outputResult = -16; }, false},
        {"mixer does not open", [](FakeMixerSetup &s) { s.openResult = -19; }, false},
        {"no master element", [](FakeMixerSetup &s) { s.lineResult = -2; }, false},
        {"no volume control",
         [](FakeMixerSetup &s) {
             s.controls = {{6, kMixerControlMute, kMixerControlUniform}};
         },
         true},
        {"inactive element", [](FakeMixerSetup &s) { s.controls[0].flags = kMixerControlDisabled; }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CFakeMixerLayer layer;
        c.breakIt(layer.setup);
        layer.log.values[5] = {1000, 2000};
        const int before = testsink::OpenDescriptors();
        {
            CMasterVolume volume(layer);
            EXPECT_FALSE(volume.IsAvailable());
            EXPECT_EQ(volume.GetMinimum(), kInvalid);
            EXPECT_EQ(volume.GetMaximum(), kInvalid);
            EXPECT_EQ(volume.GetSteps(), kInvalid);
            EXPECT_EQ(volume.GetVolume(), kInvalid);
            volume.SetVolume(1500);
            EXPECT_TRUE(layer.log.writes.empty());
            EXPECT_EQ(layer.log.liveDevices, c.openWhileAlive ? 1 : 0);
        }
        EXPECT_EQ(layer.log.liveDevices, 0);
        EXPECT_EQ(testsink::OpenDescriptors(), before);
    }
}

TEST(MasterVolume, AFailedReadGivesTheInvalidValue)
{
    CFakeMixerLayer layer;
    layer.setup.readResult = -5;
    const int before = testsink::OpenDescriptors();
    {
        CMasterVolume volume(layer);
        EXPECT_TRUE(volume.IsAvailable());
        EXPECT_EQ(volume.GetMaximum(), 65535u);
        EXPECT_EQ(volume.GetVolume(), kInvalid);
        int calls = 0;
        volume.SetChangeHandler([&calls](std::uint32_t, std::uint32_t) { ++calls; }, 0);
        volume.OnControlChange(5);
        EXPECT_EQ(calls, 0); // nothing to report when the value does not read
    }
    EXPECT_EQ(layer.log.liveDevices, 0);
    EXPECT_EQ(testsink::OpenDescriptors(), before);
}

TEST(MasterVolume, EnableAndDisableLineSetMuteAndEveryListItem)
{
    CFakeMixerLayer layer;
    layer.setup.line = {42, 2, 0};
    layer.setup.controls = {
        {5, kMixerControlVolume, 0, 0, 0, 65535, 256},
        {6, kMixerControlMute, kMixerControlUniform, 0, 0, 1, 1},
        {7, kMixerControlMux, kMixerControlMultiple, 3, 0, 1, 1},
        {8, kMixerControlMixer, kMixerControlMultiple | kMixerControlUniform, 2, 0, 1, 1},
        {9, 99, 0, 0, 0, 1, 1}, // some other kind of control: left alone
        {10, kMixerControlSingleSelect, 0, 0, 0, 1, 1},
        {11, kMixerControlMultipleSelect, kMixerControlMultiple, 0, 0, 1, 1}, // no items at all
    };
    CMasterVolume volume(layer);

    volume.EnableLine();
    EXPECT_EQ(
        layer.log.writes,
        (std::vector<Write>{
            {6, 1, 0, {0}}, {7, 2, 3, {1, 1, 1, 1, 1, 1}}, {8, 1, 2, {1, 1}}, {10, 2, 0, {1, 1}}, {11, 2, 0, {1, 1}}}));
    layer.log.writes.clear();
    volume.DisableLine();
    EXPECT_EQ(
        layer.log.writes,
        (std::vector<Write>{
            {6, 1, 0, {1}}, {7, 2, 3, {0, 0, 0, 0, 0, 0}}, {8, 1, 2, {0, 0}}, {10, 2, 0, {0, 0}}, {11, 2, 0, {0, 0}}}));
}

TEST(MasterVolume, LineSwitchingActsOnADisabledControlButNotWithoutALine)
{
    {
        CFakeMixerLayer layer;
        layer.setup.controls = {{5, kMixerControlVolume, kMixerControlDisabled, 0, 0, 65535, 256},
                                {6, kMixerControlMute, kMixerControlUniform, 0, 0, 1, 1}};
        CMasterVolume volume(layer);
        EXPECT_FALSE(volume.IsAvailable());
        volume.DisableLine();
        EXPECT_EQ(layer.log.writes, (std::vector<Write>{{6, 1, 0, {1}}}));
    }
    const std::pair<const char *, void (*)(FakeMixerSetup &)> cases[] = {
        {"no line", [](FakeMixerSetup &s) { s.lineResult = -2; }},
        {"controls do not list", [](FakeMixerSetup &s) { s.controlsResult = -5; }},
        {"no controls", [](FakeMixerSetup &s) { s.controls.clear(); }},
        {"no mixer", [](FakeMixerSetup &s) { s.deviceCount = 0; }},
    };
    for (const auto &[name, breakIt] : cases) {
        SCOPED_TRACE(name);
        CFakeMixerLayer layer;
        layer.setup.controls.push_back({6, kMixerControlMute, kMixerControlUniform, 0, 0, 1, 1});
        breakIt(layer.setup);
        CMasterVolume volume(layer);
        volume.EnableLine();
        volume.DisableLine();
        EXPECT_TRUE(layer.log.writes.empty());
    }
}

TEST(MasterVolume, ControlChangeReachesTheHandlerOnlyForTheVolumeControl)
{
    CFakeMixerLayer layer;
    layer.log.values[5] = {4321, 1234};
    CMasterVolume volume(layer);
    volume.OnControlChange(5); // no handler yet: nothing happens

    std::vector<HandlerCall> calls;
    volume.SetChangeHandler(
        [&calls](std::uint32_t value, std::uint32_t data) {
            calls.push_back({value, data});
        },
        0xABCD);
    volume.OnControlChange(6);
    EXPECT_TRUE(calls.empty());
    volume.OnControlChange(5);
    EXPECT_EQ(calls, (std::vector<HandlerCall>{{4321, 0xABCD}}));
}

class MasterVolumeNotices : public ::testing::Test
{
  protected:
    int argc = 1;
    char name[8] = "test";
    char *argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
};

TEST_F(MasterVolumeNotices, MixerNoticesArriveThroughTheEventLoop)
{
    CFakeMixerLayer layer;
    layer.log.values[5] = {3000, 3000};
    layer.setup.changedIds = {6, 5};
    const int before = testsink::OpenDescriptors();
    {
        CMasterVolume volume(layer);
        std::vector<HandlerCall> calls;
        volume.SetChangeHandler(
            [&calls](std::uint32_t value, std::uint32_t data) {
                calls.push_back({value, data});
            },
            9);
        QCoreApplication::processEvents();
        EXPECT_TRUE(calls.empty()); // nothing is ready before the mixer says so

        layer.device->Notify();
        RunEventsUntil([&calls] { return !calls.empty(); });
        EXPECT_EQ(calls, (std::vector<HandlerCall>{{3000, 9}}));
    }
    EXPECT_EQ(testsink::OpenDescriptors(), before);
}

TEST_F(MasterVolumeNotices, AMixerThatCanNoLongerReportIsOpenedAgain)
{
    CFakeMixerLayer layer;
    layer.setup.eventsResult = -5;
    layer.log.values[5] = {77, 77};
    CMasterVolume volume(layer);
    layer.device->Notify(); // stays ready, as a dead connection would
    // The second open is counted as it begins: wait for the new mixer to be there too.
    RunEventsUntil([&layer] { return layer.log.opens == 2 && layer.log.liveDevices == 1; });
    EXPECT_EQ(layer.log.opens, 2);
    EXPECT_EQ(layer.log.handleEventsCalls, 1); // the new connection is quiet
    EXPECT_EQ(layer.log.liveDevices, 1);       // the dead one is closed
    volume.SetVolume(1234);
    EXPECT_EQ(layer.log.writes, (std::vector<Write>{{5, 2, 0, {1234, 1234}}}));
    EXPECT_EQ(volume.GetVolume(), 1234u);
}

// A layer whose calls may stall: a write held by the mixer (a stopped sound server) holds nobody who calls, the
// value set shows at once, and of the sets made meanwhile only the latest reaches the mixer, once it answers.
TEST_F(MasterVolumeNotices, AHeldWriteHoldsNoCallerAndOnlyTheLatestVolumeFollowsIt)
{
    CFakeGate gate;
    CFakeMixerLayer layer;
    layer.setup.mayStall = true;
    layer.setup.writeGate = &gate;
    layer.setup.controls.push_back({6, kMixerControlMute, kMixerControlUniform, 0, 0, 1, 1});
    layer.log.values[5] = {1000, 1000};
    CMasterVolume follower(layer);
    ASSERT_TRUE(follower.IsAvailable());

    gate.Hold();
    follower.SetVolume(2000);
    gate.WaitForWaiter(); // the mixer holds that write now
    for (std::uint32_t value : {3000u, 4000u, 5000u}) {
        CMasterVolume release(layer); // the readout's own short-lived instance
        EXPECT_TRUE(release.IsAvailable());
        EXPECT_EQ(release.GetMaximum(), 65535u);
        release.SetVolume(value);
        EXPECT_EQ(release.GetVolume(), value);
    }
    follower.DisableLine();
    EXPECT_EQ(follower.GetVolume(), 5000u);
    EXPECT_FALSE(follower.Settle(std::chrono::milliseconds(50)));
    EXPECT_EQ(layer.log.opens, 1); // one mixer for every instance

    gate.Release();
    ASSERT_TRUE(follower.Settle(std::chrono::seconds(5)));
    EXPECT_EQ(layer.log.writes, (std::vector<Write>{{5, 2, 0, {2000, 2000}}, {6, 1, 0, {1}}, {5, 2, 0, {5000, 5000}}}));
    EXPECT_EQ(follower.GetVolume(), 5000u);
}

TEST_F(MasterVolumeNotices, TheLastInstanceToEndWritesThePendingVolumeAndClosesTheMixer)
{
    CFakeMixerLayer layer;
    layer.setup.mayStall = true;
    layer.log.values[5] = {1000, 1000};
    const int before = testsink::OpenDescriptors();
    {
        CMasterVolume volume(layer);
        volume.SetVolume(2500);
    }
    EXPECT_EQ(layer.log.writes, (std::vector<Write>{{5, 2, 0, {2500, 2500}}}));
    EXPECT_EQ(layer.log.liveDevices, 0);
    EXPECT_EQ(testsink::OpenDescriptors(), before);
}

// The farewell may come while the worker is in a short mixer call: the last instance's end still ends.
TEST_F(MasterVolumeNotices, TheLastInstanceEndsWhileAMixerCallIsUnderWay)
{
    CFakeGate gate;
    CFakeMixerLayer layer;
    layer.setup.mayStall = true;
    layer.setup.writeGate = &gate;
    layer.log.values[5] = {1000, 1000};
    auto volume = std::make_unique<CMasterVolume>(layer);
    gate.Hold();
    volume->SetVolume(2500);
    gate.WaitForWaiter();
    auto ended = std::async(std::launch::async, [&volume] { volume.reset(); });
    // Well inside the farewell's wait for a held call, so the worker is not left behind.
    std::this_thread::sleep_for(CMixerWorker::kFarewellWait / 4);
    gate.Release();
    if (ended.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        std::fputs("the last instance's end is still waiting for the worker\n", stderr);
        std::_Exit(1); // the waiting thread cannot be ended any other way
    }
    EXPECT_EQ(layer.log.writes, (std::vector<Write>{{5, 2, 0, {2500, 2500}}}));
    EXPECT_EQ(layer.log.liveDevices, 0);
}

// An instance told not to wait (the window's, while it comes up) returns while the opening is held, reads as not
// available meanwhile, and hears when the mixer has answered: with the value where there is a volume control,
// and also where there is none, so that a readout waiting for it can show that there is nothing to show.
TEST_F(MasterVolumeNotices, AnInstanceThatDoesNotWaitHearsWhenTheMixerAnswers)
{
    struct SCase {
        const char *name;
        bool volumeControl;
    };
    for (const SCase &c : {SCase{"with a volume control", true}, SCase{"without one", false}}) {
        SCOPED_TRACE(c.name);
        CFakeGate gate;
        CFakeMixerLayer layer;
        layer.setup.mayStall = true;
        layer.setup.openGate = &gate;
        if (!c.volumeControl)
            layer.setup.controls.clear();
        layer.log.values[5] = {1000, 1000};
        gate.Hold();
        CMasterVolume volume(layer, CMasterVolume::EFirstAnswer::DoNotWait);
        EXPECT_FALSE(volume.Answered());
        EXPECT_FALSE(volume.IsAvailable());
        EXPECT_EQ(volume.GetVolume(), kInvalid);
        int answers = 0;
        volume.WhenAnswered([&answers] { ++answers; });
        QCoreApplication::processEvents();
        EXPECT_EQ(answers, 0);

        gate.Release();
        RunEventsUntil([&answers] { return answers > 0; });
        QCoreApplication::processEvents();
        EXPECT_EQ(answers, 1); // once, though the answer may also have come as it was asked for
        EXPECT_TRUE(volume.Answered());
        EXPECT_EQ(volume.IsAvailable(), c.volumeControl);
        EXPECT_EQ(volume.GetVolume(), c.volumeControl ? 1000u : kInvalid);

        volume.WhenAnswered([&answers] { ++answers; }); // answered already: at once
        EXPECT_EQ(answers, 2);
    }
}
