// Two times of the desktop's way in, through the player window's own code on
// the real media service, on the session bus this runs on (run it under
// dbus-run-session; bench/desktop/desktop-bench.sh does):
// - from starting `playerctl next` to the first sample of the new track handed
//   to the output (goal: under 60 ms median);
// - from starting a second `kestrofon FILE` to the first sample of FILE in this
//   player (goal: under 150 ms median).
// The output discards at real-time pace and stamps the first frames after each
// open.
//   desktop_bench FILE_A.mp3 FILE_B.mp3 KESTROFON [ROUNDS]
#include "../support/BenchPlayer.h"
#include "app/PlayerDlg.h"
#include "desktop/DesktopSession.h"
#include "playlist/PlaylistModel.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// Runs the command from the event loop and times it to the first new sample.
double TimeToFirstSample(CStampingOutput &stamps, const QString &program, const QStringList &arguments)
{
    stamps.Reset();
    QProcess process;
    const Clock::time_point start = Clock::now();
    process.start(program, arguments);
    while (stamps.FirstWrite() == 0 && Clock::now() - start < std::chrono::seconds(10))
        QTest::qWait(1);
    process.waitForFinished(5000);
    if (stamps.FirstWrite() == 0)
        return 1e9;
    return std::chrono::duration<double, std::milli>(Clock::duration(stamps.FirstWrite()) - start.time_since_epoch())
        .count();
}

double Report(const char *what, std::vector<double> times, double goal)
{
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("%s: median %.1f ms, best %.1f ms, worst %.1f ms (goal: under %.0f ms)\n", what, median, times.front(),
                times.back(), goal);
    return median;
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: desktop_bench FILE_A.mp3 FILE_B.mp3 KESTROFON [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 10;
    auto output = std::make_unique<CStampingOutput>();
    CStampingOutput *stamps = output.get();

    SPlayerPlatform platform = MakeBenchPlatform(std::move(output), "kestrofon-desktop-bench");

    CDesktopSession session;
    if (session.Start({}, false) != CDesktopSession::EStart::First) {
        std::fprintf(stderr, "desktop_bench: no session bus of its own (run under dbus-run-session)\n");
        return 2;
    }
    CPlayerDlg player(std::move(platform));
    player.OnInitDialog();
    std::unique_ptr<QObject> service = session.Attach(player);
    player.Playlist().ResetList();
    player.Playlist().AddEntry(argv[1]);
    player.Playlist().AddEntry(argv[2]);
    player.Playlist().SetSelected(0, true);
    player.PlayCurrent();
    QTest::qWait(300);

    // What starting each program costs by itself, here and now: the share of
    // the times below that is process start-up, not the player.
    auto startUp = [](const QString &program) {
        QProcess process;
        const Clock::time_point start = Clock::now();
        process.start(program, {QStringLiteral("--version")});
        process.waitForFinished(10000);
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    std::vector<double> playerctlStart;
    std::vector<double> kestrofonStart;
    std::vector<double> next;
    std::vector<double> handOver;
    for (int i = 0; i < rounds; ++i) {
        next.push_back(TimeToFirstSample(*stamps, QStringLiteral("playerctl"),
                                         {QStringLiteral("-p"), QStringLiteral("kestrofon"), QStringLiteral("next")}));
        QTest::qWait(200);
        handOver.push_back(TimeToFirstSample(*stamps, QString::fromLocal8Bit(argv[3]),
                                             {QString::fromLocal8Bit(i % 2 ? argv[1] : argv[2])}));
        playerctlStart.push_back(startUp(QStringLiteral("playerctl")));
        kestrofonStart.push_back(startUp(QString::fromLocal8Bit(argv[3])));
        std::printf("round %2d: playerctl next %6.1f ms, second start %6.1f ms"
                    " (playerctl --version %6.1f ms, kestrofon --version %6.1f ms)\n",
                    i + 1, next.back(), handOver.back(), playerctlStart.back(), kestrofonStart.back());
        QTest::qWait(200);
    }
    const double nextMedian = Report("playerctl next to first sample", next, 60);
    const double handOverMedian = Report("second `kestrofon FILE` to first sample", handOver, 150);
    Report("for comparison, `playerctl --version` start to exit", playerctlStart, 60);
    Report("for comparison, `kestrofon --version` start to exit", kestrofonStart, 150);
    service.reset();
    player.PowerOff();
    std::filesystem::remove_all(std::filesystem::path(player.Platform().m_listFilePath).parent_path());
    return nextMedian < 60 && handOverMedian < 150 ? 0 : 1;
}
