// The time from NextTrack() to the first sample of the new track handed to
// the output, with 60-minute files, through the player window's own code on
// the real media service. The output discards at real-time pace (CNullOutput)
// and notes when the first frames after each open arrive. Goal: under 50 ms.
//   next_track_bench FILE_A.mp3 FILE_B.mp3 [ROUNDS]
#include "app/PlayerDlg.h"
#include "platform/device/LocalPanelDevice.h"
#include "platform/dialogs/QtFileDialogs.h"
#include "platform/drives/CdromDrives.h"
#include "platform/media/MediaService.h"
#include "platform/media/NullOutput.h"
#include "platform/ports/EcSimulator.h"
#include "playlist/PlaylistModel.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// Forwards to a real-time discarding output and stamps the first write after
// every open.
class CStampingOutput final : public IAudioOutput {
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
        m_armed = true; // a seek's first frames count as the new start too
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
    if (argc < 3) {
        std::fprintf(stderr, "usage: next_track_bench FILE_A.mp3 FILE_B.mp3 [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10;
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
    const auto listDir = std::filesystem::temp_directory_path() / "kestrofon-next-bench";
    std::filesystem::create_directories(listDir);
    platform.m_listFilePath = (listDir / "MP3List.m3u").string();

    CPlayerDlg player(std::move(platform));
    player.OnInitDialog();
    player.Playlist().ResetList();
    player.Playlist().AddEntry(argv[1]);
    player.Playlist().AddEntry(argv[2]);
    player.Playlist().SetSelected(0, true);
    player.PlayCurrent();
    QTest::qWait(300);

    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        stamps->Reset();
        const Clock::time_point start = Clock::now();
        player.NextTrack();
        const Clock::time_point returned = Clock::now();
        while (stamps->FirstWrite() == 0 && Clock::now() - start < std::chrono::seconds(5))
            QTest::qWait(1);
        const double ms =
            std::chrono::duration<double, std::milli>(Clock::duration(stamps->FirstWrite()) - start.time_since_epoch())
                .count();
        std::printf("round %2d: NextTrack returned after %6.1f ms, first sample after %6.1f ms (%s)\n", i + 1,
                    std::chrono::duration<double, std::milli>(returned - start).count(), ms,
                    player.m_currentPath.c_str());
        times.push_back(ms);
        QTest::qWait(200);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("NextTrack to first sample: median %.1f ms, worst %.1f ms (goal: under 50 ms)\n", median,
                times.back());
    player.PowerOff();
    std::filesystem::remove_all(listDir);
    return median < 50.0 ? 0 : 1;
}
