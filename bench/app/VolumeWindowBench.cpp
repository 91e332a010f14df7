// The player window while the master volume is changed through its volume readout (wheel steps, drags and
// clicks) and the sound server has stopped answering (SIGSTOP): the largest gap between two ticks of a 1 ms
// timer on the window's thread, and how soon the latest volume is on the server once it resumes. Goal: under
// 100 ms. Uses a private PulseAudio of its own; run on demand: QT_QPA_PLATFORM=offscreen build/bin/volume_window_bench
#include "../support/BenchPlayer.h"

#include "app/PlayerDlg.h"
#include "slider/SkinSlider.h"
#include "support/PrivateSoundServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace
{

constexpr double kGoalMs = 100.0;

// Runs the event loop for durationMs with work() every intervalMs; the largest gap between two ticks of a 1 ms
// timer is how long the window could not have answered its user.
double LargestGap(int durationMs, int intervalMs, const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 largest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        largest = std::max(largest, now - last);
        last = now;
    });
    QTimer worker;
    worker.setInterval(intervalMs);
    QObject::connect(&worker, &QTimer::timeout, work);
    QEventLoop loop;
    QTimer::singleShot(durationMs, &loop, &QEventLoop::quit);
    tick.start();
    worker.start();
    loop.exec();
    largest = std::max(largest, clock.nsecsElapsed() - last);
    return static_cast<double>(largest) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    testsupport::CPrivateSoundServer server; // before the player: its environment names the server
    if (!server.Started()) {
        std::fprintf(stderr, "volume_window_bench: pulseaudio did not start\n");
        return 1;
    }
    CPlayerDlg player(MakeBenchPlatform(std::make_unique<CStampingOutput>(), "kestrofon-volume-window-bench"));
    player.OnInitDialog();
    CSkinSlider &readout = *player.VolumeReadout();
    if (readout.m_rangeMax != 65536.0f) {
        std::fprintf(stderr, "volume_window_bench: the readout found no master volume\n");
        return 1;
    }

    int round = 0;
    const auto change = [&] {
        // Wheel steps down and up, and a drag of a few pixels released: the readout's ways of writing.
        if (round % 3 == 2) {
            readout.OnLButtonDown(0);
            readout.OnMouseMove(round % 2 ? 3 : -3);
            readout.OnLButtonUp();
        } else {
            player.StepVolume(round % 6 < 3 ? -1 : 1);
        }
        ++round;
    };
    bool met = true;
    const auto report = [&met](const char *phase, double gapMs) {
        std::printf("%-44s largest gap %8.1f ms\n", phase, gapMs);
        met = met && gapMs < kGoalMs;
    };

    report("volume changes, server answering (2 s)", LargestGap(2000, 20, change));
    server.Stop();
    report("volume changes, server stopped (3 s)", LargestGap(3000, 20, change));
    player.StepVolume(1); // the last change shows what it wrote
    const auto shown = static_cast<std::uint32_t>(CSkinSlider::Truncate(readout.m_value));
    server.Resume();
    QElapsedTimer clock;
    clock.start();
    while (server.Volumes() != std::vector<std::uint32_t>{shown, shown} && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const bool landed = server.Volumes() == std::vector<std::uint32_t>{shown, shown};
    std::printf("%-44s %8.1f ms%s\n", "shown volume on the server after it resumed",
                static_cast<double>(clock.nsecsElapsed()) / 1e6, landed ? "" : " (NEVER)");
    std::printf("goal: largest gap under %.0f ms and the volume lands: %s\n", kGoalMs, met && landed ? "met" : "MISSED");
    player.PowerOff();
    std::filesystem::remove_all(std::filesystem::path(player.Platform().m_listFilePath).parent_path());
    return 0;
}
