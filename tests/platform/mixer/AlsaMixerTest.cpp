// The ALSA mixer layer against the test sound server: ALSA's "default" goes through PulseAudio to the null
// sink, whose volume pactl sets and reads independently.
#include "platform/mixer/AlsaMixerDevice.h"
#include "platform/mixer/AlsaMixerLayer.h"

#include "TestSink.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <string>
#include <thread>

using namespace testsink;

namespace
{

constexpr WaveFormat kProbeFormat{kWaveFormatPcm, 1, 22050, 44100, 2, 16};
constexpr std::uint32_t kVolume = CAlsaMixerDevice::kVolumeControlId;
constexpr std::uint32_t kMute = CAlsaMixerDevice::kMuteControlId;

// Waits up to two seconds for a change notice and hands it over; the ids reported, in order.
std::vector<std::uint32_t> WaitForNotices(CMixerDevice &device)
{
    std::vector<std::uint32_t> ids;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (ids.empty() && std::chrono::steady_clock::now() < deadline) {
        std::vector<pollfd> descriptors = device.PollDescriptors();
        if (poll(descriptors.data(), descriptors.size(), 50) > 0) {
            EXPECT_GE(device.HandleEvents([&ids](std::uint32_t id) { ids.push_back(id); }), 0);
        }
    }
    return ids;
}

class AlsaMixer : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(layer.Open(CAlsaMixerLayer::kDefaultMixerId, device), 0);
        ASSERT_NE(device, nullptr);
    }

    std::vector<std::uint32_t> Read(std::uint32_t controlId, std::uint32_t channels)
    {
        std::vector<std::uint32_t> values(channels);
        EXPECT_EQ(device->GetControlDetails(controlId, channels, 0, values), 0);
        return values;
    }

    std::vector<std::uint32_t> WaitForNotices() { return ::WaitForNotices(*device); }

    CSinkRestorer restorer;
    CAlsaMixerLayer layer;
    std::unique_ptr<CMixerDevice> device;
};

} // namespace

TEST(AlsaMixerLayer, FindsTheMixerOfTheDefaultOutput)
{
    CAlsaMixerLayer layer;
    EXPECT_GE(layer.DeviceCount(), 1u);
    std::uint32_t id = 99;
    EXPECT_EQ(layer.DefaultOutputMixer(kProbeFormat, id), 0);
    EXPECT_EQ(id, CAlsaMixerLayer::kDefaultMixerId);
}

TEST(AlsaMixerLayer, RefusesFormatsThatAreNotConsistentIntegerPcm)
{
    CAlsaMixerLayer layer;
    const WaveFormat bad[] = {
        {3, 1, 22050, 88200, 4, 32},              // floating point tag
        {kWaveFormatPcm, 0, 22050, 0, 0, 16},     // no channels
        {kWaveFormatPcm, 1, 22050, 22050, 1, 12}, // odd sample size
        {kWaveFormatPcm, 1, 22050, 44100, 4, 16}, // block size does not match
        {kWaveFormatPcm, 1, 22050, 44000, 2, 16}, // byte rate does not match
    };
    for (const WaveFormat &format : bad) {
        std::uint32_t id = 99;
        EXPECT_NE(layer.DefaultOutputMixer(format, id), 0) << format.formatTag << " " << format.bitsPerSample;
        EXPECT_EQ(id, 99u);
    }
}

TEST(AlsaMixerLayer, MissingDevicesFailWithoutLeavingDescriptors)
{
    CAlsaMixerLayer layer("kestrofon_no_such_pcm", "kestrofon_no_such_ctl");
    const int before = OpenDescriptors();
    EXPECT_EQ(layer.DeviceCount(), 0u); // this machine has no sound card, only the server
    std::uint32_t id = 99;
    EXPECT_NE(layer.DefaultOutputMixer(kProbeFormat, id), 0);
    std::unique_ptr<CMixerDevice> device;
    EXPECT_NE(layer.Open(CAlsaMixerLayer::kDefaultMixerId, device), 0);
    EXPECT_EQ(device, nullptr);
    EXPECT_NE(CAlsaMixerLayer().Open(1, device), 0); // only the default mixer exists
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(AlsaMixerLayer, ClosingTheDeviceClosesItsDescriptors)
{
    CAlsaMixerLayer layer;
    const int before = OpenDescriptors();
    std::uint32_t id = 99;
    ASSERT_EQ(layer.DefaultOutputMixer(kProbeFormat, id), 0);
    EXPECT_EQ(OpenDescriptors(), before); // the probe closed the output again
    std::unique_ptr<CMixerDevice> device;
    ASSERT_EQ(layer.Open(id, device), 0);
    EXPECT_GT(OpenDescriptors(), before);
    EXPECT_FALSE(device->PollDescriptors().empty());
    device.reset();
    EXPECT_EQ(OpenDescriptors(), before);
}

// The probe and the mixer are opened at once; whichever fails, nothing of either stays open.
TEST(AlsaMixerLayer, ProbingAndOpeningTogetherLeaveNothingOpenOnFailure)
{
    struct Case {
        const char *pcm;
        const char *ctl;
        bool opens;
    };
    const Case cases[] = {
        {"default", "default", true},
        {"kestrofon_no_such_pcm", "default", false},
        {"default", "kestrofon_no_such_ctl", false},
        {"kestrofon_no_such_pcm", "kestrofon_no_such_ctl", false},
    };
    const int before = OpenDescriptors();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pcm) + " " + c.ctl);
        CAlsaMixerLayer layer(c.pcm, c.ctl);
        std::uint32_t id = 99;
        std::unique_ptr<CMixerDevice> device;
        const int result = layer.OpenDefaultOutputMixer(kProbeFormat, id, device);
        EXPECT_EQ(result == 0, c.opens);
        EXPECT_EQ(device != nullptr, c.opens);
        EXPECT_EQ(id, c.opens ? CAlsaMixerLayer::kDefaultMixerId : 99u);
        device.reset();
        EXPECT_EQ(OpenDescriptors(), before);
    }
    // A format the output cannot be asked for fails the probe, however well the mixer opens.
    std::uint32_t id = 99;
    std::unique_ptr<CMixerDevice> device;
    EXPECT_NE(CAlsaMixerLayer().OpenDefaultOutputMixer({3, 1, 22050, 88200, 4, 32}, id, device), 0);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(AlsaMixer, SpeakersLineIsTheMasterElementWithVolumeAndMute)
{
    MixerLineInfo line;
    ASSERT_EQ(device->GetSpeakersLine(line), 0);
    EXPECT_EQ(line.lineId, CAlsaMixerDevice::kSpeakersLineId);
    EXPECT_EQ(line.channels, 2u); // the null sink is stereo
    EXPECT_EQ(line.controls, 2u);

    MixerControlInfo volume;
    ASSERT_EQ(device->GetLineControl(line.lineId, kMixerControlVolume, volume), 0);
    EXPECT_EQ(volume.controlId, kVolume);
    EXPECT_EQ(volume.flags & kMixerControlDisabled, 0u);
    EXPECT_EQ(volume.minimum, 0u);
    EXPECT_EQ(volume.maximum, 65536u);
    EXPECT_EQ(volume.steps, 65536u);

    MixerControlInfo mute;
    ASSERT_EQ(device->GetLineControl(line.lineId, kMixerControlMute, mute), 0);
    EXPECT_EQ(mute.controlId, kMute);
    EXPECT_NE(mute.flags & kMixerControlUniform, 0u);

    std::vector<MixerControlInfo> controls;
    ASSERT_EQ(device->GetLineControls(line.lineId, controls), 0);
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0].controlId, kVolume);
    EXPECT_EQ(controls[1].controlId, kMute);

    // The server's mixer has no list controls, and there is no other line.
    EXPECT_NE(device->GetLineControl(line.lineId, kMixerControlMux, volume), 0);
    EXPECT_NE(device->GetLine(line.lineId + 1, line), 0);
}

TEST_F(AlsaMixer, ReadsAndWritesEachChannel)
{
    SetVolumes("30% 60%");
    WaitForNotices(); // an open mixer keeps what it last heard until it takes the notices
    EXPECT_EQ(Read(kVolume, 2), Volumes());
    EXPECT_EQ(Read(kVolume, 1), std::vector<std::uint32_t>{Volumes()[0]});

    const std::uint32_t apart[] = {1000, 50000};
    EXPECT_EQ(device->SetControlDetails(kVolume, 2, 0, apart), 0);
    EXPECT_EQ(Volumes(), (std::vector<std::uint32_t>{1000, 50000}));

    // One channel given sets them all.
    const std::uint32_t one[] = {7000};
    EXPECT_EQ(device->SetControlDetails(kVolume, 1, 0, one), 0);
    EXPECT_EQ(Volumes(), (std::vector<std::uint32_t>{7000, 7000}));
}

TEST_F(AlsaMixer, RefusesWritesOutsideTheRangeOrShape)
{
    SetVolumes("12345");
    const std::uint32_t tooLoud[] = {65537, 65537};
    EXPECT_NE(device->SetControlDetails(kVolume, 2, 0, tooLoud), 0);
    const std::uint32_t partlyTooLoud[] = {100, 65537};
    EXPECT_NE(device->SetControlDetails(kVolume, 2, 0, partlyTooLoud), 0);
    const std::uint32_t three[] = {1, 2, 3};
    EXPECT_NE(device->SetControlDetails(kVolume, 3, 0, three), 0);
    EXPECT_NE(device->SetControlDetails(kVolume, 2, 0, std::span<const std::uint32_t>(three, 1)), 0);
    EXPECT_NE(device->SetControlDetails(99, 1, 0, std::span<const std::uint32_t>(three, 1)), 0);
    EXPECT_EQ(Volumes(), (std::vector<std::uint32_t>{12345, 12345}));
}

TEST_F(AlsaMixer, MuteIsThePlaybackSwitchTurnedOff)
{
    SetMuted(false);
    const std::uint32_t on[] = {1};
    const std::uint32_t off[] = {0};
    EXPECT_EQ(device->SetControlDetails(kMute, 1, 0, on), 0);
    EXPECT_TRUE(Muted());
    EXPECT_EQ(Read(kMute, 1), std::vector<std::uint32_t>{1});
    EXPECT_EQ(device->SetControlDetails(kMute, 1, 0, off), 0);
    EXPECT_FALSE(Muted());
    EXPECT_EQ(Read(kMute, 1), std::vector<std::uint32_t>{0});
}

TEST_F(AlsaMixer, ReportsChangesMadeByAnotherProgram)
{
    SetVolumes("50%");
    SetMuted(false);
    WaitForNotices(); // whatever the set-up itself caused

    SetVolumes("20% 70%");
    EXPECT_EQ(WaitForNotices(), std::vector<std::uint32_t>{kVolume});
    EXPECT_EQ(Read(kVolume, 2), Volumes()); // the state is current when the notice arrives

    SetMuted(true);
    EXPECT_EQ(WaitForNotices(), std::vector<std::uint32_t>{kMute});
}

// A sound server's plugin queues a notice for every element it has just learnt of; they are not changes.
TEST(AlsaMixerNotices, AMixerOpenedOnAMutedSinkReportsOnlyLaterChanges)
{
    CSinkRestorer restorer;
    SetVolumes("50%");
    SetMuted(true);
    CAlsaMixerLayer layer;
    std::unique_ptr<CMixerDevice> device;
    ASSERT_EQ(layer.Open(CAlsaMixerLayer::kDefaultMixerId, device), 0);

    SetVolumes("35%");
    EXPECT_EQ(WaitForNotices(*device), std::vector<std::uint32_t>{kVolume});
    std::vector<std::uint32_t> muted(1);
    EXPECT_EQ(device->GetControlDetails(kMute, 1, 0, muted), 0);
    EXPECT_EQ(muted, std::vector<std::uint32_t>{1});

    SetMuted(false);
    EXPECT_EQ(WaitForNotices(*device), std::vector<std::uint32_t>{kMute});
    EXPECT_EQ(device->GetControlDetails(kMute, 1, 0, muted), 0);
    EXPECT_EQ(muted, std::vector<std::uint32_t>{0});
}
