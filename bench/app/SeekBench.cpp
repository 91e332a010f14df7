// The time from a release on the time readout to the first sample at the new
// position handed to the output, with a 60-minute file, through the readout's
// own mouse rules and the player window's seek on the real media service. The
// output discards at real-time pace (CNullOutput) and notes when the first
// frames after each seek arrive. Goal: median under 20 ms.
//   seek_bench FILE.mp3 [ROUNDS]
#include "app/PlayerDlg.h"
#include "platform/device/LocalPanelDevice.h"
#include "platform/dialogs/QtFileDialogs.h"
#include "platform/drives/CdromDrives.h"
#include "platform/media/MediaService.h"
#include "platform/media/NullOutput.h"
#include "platform/ports/EcSimulator.h"
#include "playlist/PlaylistModel.h"
#include "slider/SkinSlider.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// Forwards to a real-time discarding output and stamps the first write after
// every seek (a drop of what was queued) or open.
class CStampingOutput final : public IAudioOutput
{
  public:
    int Open(unsigned rate, unsigned channels) override
    {
        m_armed = true;
        return m_inner.Open(rate, channels);
    }
    void Close() override { m_inner.Close(); }
    long Write(const std::int16_t *samples, std::size_t frames) override
    {
        const long taken = m_inner.Write(samples, frames);
        if (taken > 0 && m_armed.exchange(false))
            m_firstWrite.store(Clock::now().time_since_epoch().count());
        return taken;
    }
    int Wait(int wakeFd, int timeoutMs) override { return m_inner.Wait(wakeFd, timeoutMs); }
    long Delay() override { return m_inner.Delay(); }
    bool Running() override { return m_inner.Running(); }
    void Flush() override { m_inner.Flush(); }
    long Drop() override
    {
        m_armed = true;
        return m_inner.Drop();
    }
    void Reset() { m_firstWrite = 0; }
    Clock::rep FirstWrite() const { return m_firstWrite.load(); }

  private:
    CNullOutput m_inner;
    std::atomic<bool> m_armed{false};
    std::atomic<Clock::rep> m_firstWrite{0};
};
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: seek_bench FILE.mp3 [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    auto output = std::make_unique<CStampingOutput>();
    CStampingOutput *stamps = output.get();

    SPlayerPlatform platform;
    platform.m_media = std::make_unique<CMediaService>(std::move(output));
    auto ec = std::make_shared<CEcSimulator>();
    platform.m_panelPorts = ec;
    platform.m_panelDevice = std::make_shared<CLocalPanelDevice>(ec);
    platform.m_version = CPanelLink::HostVersion();
    platform.m_drives = std::make_unique<CCdromDrives>();
    platform.m_dialogs = std::make_unique<CQtFileDialogs>();
    platform.m_clock = std::make_unique<CSystemClock>();
    platform.m_random = std::make_unique<CRandom>();
    const auto listDir = std::filesystem::temp_directory_path() / "kestrofon-seek-bench";
    std::filesystem::create_directories(listDir);
    platform.m_listFilePath = (listDir / "MP3List.m3u").string();

    CPlayerDlg player(std::move(platform));
    player.OnInitDialog();
    player.Playlist().ResetList();
    player.Playlist().AddEntry(argv[1]);
    player.Playlist().SetSelected(0, true);
    player.PlayCurrent();
    QTest::qWait(300);
    CSkinSlider &time = *player.m_timeReadout;
    std::printf("length %.1f s\n", player.m_trackLength);

    std::mt19937 random(7);
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        // A drag of up to 200 pixels either way from a spot anywhere in the track.
        time.m_value = static_cast<float>(std::uniform_int_distribution<int>(0, 3400)(random));
        const int pixels = std::uniform_int_distribution<int>(-200, 200)(random);
        time.OnLButtonDown(0);
        time.OnMouseMove(pixels);
        stamps->Reset();
        const Clock::time_point start = Clock::now();
        time.OnLButtonUp();
        while (stamps->FirstWrite() == 0 && Clock::now() - start < std::chrono::seconds(5))
            QTest::qWait(1);
        const double ms =
            std::chrono::duration<double, std::milli>(Clock::duration(stamps->FirstWrite()) - start.time_since_epoch())
                .count();
        char reply[64] = {};
        player.Platform().m_media->SendString("status mpeg position", reply, sizeof reply, nullptr);
        std::printf("round %2d: seek to %s, first sample after %6.2f ms, position now %s ms\n", i + 1,
                    time.m_displayText.c_str(), ms, reply);
        times.push_back(ms);
        QTest::qWait(150);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("Release on the time readout to first sample: median %.2f ms, worst %.2f ms (goal: under 20 ms)\n",
                median, times.back());
    player.PowerOff();
    std::filesystem::remove_all(listDir);
    return median < 20.0 ? 0 : 1;
}
