// How long the window's thread goes unanswered while the volume is changed and the sound server has stopped
// answering (SIGSTOP), and how soon the latest volume lands once it resumes, or once it is restarted. Goal: the
// largest gap between two ticks of a 1 ms timer on the window's thread under 100 ms in every phase of volume
// changes. Uses a private PulseAudio of its own; run on demand: build/bin/stalled_server_bench
#include "platform/mixer/AlsaMixerLayer.h"
#include "support/PrivateSoundServer.h"
#include "volume/MasterVolume.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace
{

constexpr double kGoalMs = 100.0;

// Runs the event loop for durationMs, with work() every intervalMs; gives the largest gap between two ticks of
// a 1 ms timer, which is how long the thread could not have answered a user.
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

// Waits in the event loop until done() or timeoutMs; gives the time taken, or -1.
double TimeUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    testsupport::CPrivateSoundServer server;
    if (!server.Started()) {
        std::fprintf(stderr, "stalled_server_bench: pulseaudio did not start\n");
        return 1;
    }
    CAlsaMixerLayer layer;
    bool met = true;
    const auto report = [&met](const char *phase, double gapMs) {
        std::printf("%-58s largest gap %8.1f ms\n", phase, gapMs);
        met = met && gapMs < kGoalMs;
    };

    std::uint32_t next = 20000;
    // The readout's uses: a release writes through an instance of its own, a wheel step reads and writes.
    const auto change = [&layer, &next] {
        CMasterVolume release(layer);
        release.SetVolume(next);
        next = next >= 60000 ? 20000 : next + 997;
    };
    {
        CMasterVolume follower(layer); // the readout's, open for the player's life
        if (!follower.IsAvailable()) {
            std::fprintf(stderr, "stalled_server_bench: no master volume on the private server\n");
            return 1;
        }
        const auto step = [&follower] {
            const std::uint32_t now = follower.GetVolume();
            follower.SetVolume(now >= 60000 ? 20000 : now + 2048);
        };

        report("volume changes, server answering (2 s)", LargestGap(2000, 20, [&] { change(); step(); }));

        server.Stop();
        report("volume changes, server stopped (3 s)", LargestGap(3000, 20, [&] { change(); step(); }));
        const std::uint32_t latest = follower.GetVolume();
        server.Resume();
        const double landed = TimeUntil([&] { return server.Volumes() == std::vector<std::uint32_t>{latest, latest}; },
                                        10000);
        std::printf("%-58s %8.1f ms%s\n", "latest volume on the server after it resumed", landed,
                    landed < 0 ? " (NEVER)" : "");
        met = met && landed >= 0;

        server.Kill();
        server.Start();
        follower.SetVolume(33333);
        const double reached =
            TimeUntil([&] { return server.Volumes() == std::vector<std::uint32_t>{33333, 33333}; }, 10000);
        std::printf("%-58s %8.1f ms%s\n", "a volume set after a restart on the new server", reached,
                    reached < 0 ? " (NEVER)" : "");
        met = met && reached >= 0;
    }

    // No instance open, so the first one opens the mixer while the server is stopped: the wait for the
    // opening is bounded, and the instance starts out unavailable.
    server.Stop();
    std::printf("%-58s largest gap %8.1f ms (outside the goal)\n", "first opening, server stopped (2 s)",
                LargestGap(2000, 500, [&] { change(); }));
    server.Resume();
    // The openings left to finish on their own do so now; the layer outlives them.
    TimeUntil([] { return false; }, 1000);

    std::printf("goal: largest gap during volume changes under %.0f ms: %s\n", kGoalMs, met ? "met" : "MISSED");
    return 0;
}
