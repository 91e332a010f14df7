// The time from a release on the time readout to the first sample at the new
// position handed to the output, with a 60-minute file, through the readout's
// own mouse rules and the player window's seek on the real media service. The
// output discards at real-time pace (CNullOutput) and notes when the first
// frames after each seek arrive. Goal: median under 20 ms.
//   seek_bench FILE.mp3 [ROUNDS]
#include "../support/BenchPlayer.h"
#include "app/PlayerDlg.h"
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

    SPlayerPlatform platform = MakeBenchPlatform(std::move(output), "kestrofon-seek-bench");

    CPlayerDlg player(std::move(platform));
    player.OnInitDialog();
    player.Playlist().ResetList();
    player.Playlist().AddEntry(argv[1]);
    player.Playlist().SetSelected(0, true);
    player.PlayCurrent();
    QTest::qWait(300);
    CSkinSlider &time = *player.TimeReadout();
    std::printf("length %.1f s\n", player.State().m_trackLength);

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
        const unsigned position = player.Platform().m_media->Status().positionMs;
        std::printf("round %2d: seek to %s, first sample after %6.2f ms, position now %u ms\n", i + 1,
                    time.m_displayText.c_str(), ms, position);
        times.push_back(ms);
        QTest::qWait(150);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("Release on the time readout to first sample: median %.2f ms, worst %.2f ms (goal: under 20 ms)\n",
                median, times.back());
    player.PowerOff();
    std::filesystem::remove_all(std::filesystem::path(player.Platform().m_listFilePath).parent_path());
    return median < 20.0 ? 0 : 1;
}
