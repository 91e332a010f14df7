// The time from NextTrack() to the first sample of the new track handed to
// the output, with 60-minute files, through the player window's own code on
// the real media service. The output discards at real-time pace (CNullOutput)
// and notes when the first frames after each open arrive. Goal: under 50 ms.
// It also prints how long NextTrack held the window's thread. With
// KESTROFON_BENCH_OPENING=caller the files are opened on the window's thread,
// as before the player opened them in the background (for comparison).
//   next_track_bench FILE_A.mp3 FILE_B.mp3 [ROUNDS]
#include "../support/BenchPlayer.h"
#include "app/PlayerDlg.h"
#include "playlist/PlaylistModel.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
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

    const char *opening = std::getenv("KESTROFON_BENCH_OPENING");
    const bool onCaller = opening != nullptr && std::strcmp(opening, "caller") == 0;
    SPlayerPlatform platform = MakeBenchPlatform(
        std::move(output), "kestrofon-next-bench",
        onCaller ? CMediaService::EOpening::OnCaller : CMediaService::EOpening::InBackground);

    CPlayerDlg player(std::move(platform));
    player.OnInitDialog();
    player.Playlist().ResetList();
    player.Playlist().AddEntry(argv[1]);
    player.Playlist().AddEntry(argv[2]);
    player.Playlist().SetSelected(0, true);
    player.PlayCurrent();
    QTest::qWait(300);

    std::vector<double> times;
    std::vector<double> holds;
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
                    player.State().m_currentPath.c_str());
        times.push_back(ms);
        holds.push_back(std::chrono::duration<double, std::milli>(returned - start).count());
        QTest::qWait(200);
    }
    std::sort(times.begin(), times.end());
    std::sort(holds.begin(), holds.end());
    std::printf("NextTrack held the window's thread (files opened %s): median %.1f ms, worst %.1f ms\n",
                onCaller ? "on it" : "in the background", holds[holds.size() / 2], holds.back());
    const double median = times[times.size() / 2];
    std::printf("NextTrack to first sample: median %.1f ms, worst %.1f ms (goal: under 50 ms)\n", median,
                times.back());
    player.PowerOff();
    std::filesystem::remove_all(std::filesystem::path(player.Platform().m_listFilePath).parent_path());
    return median < 50.0 ? 0 : 1;
}
