// What one step of the scrolling title costs on an X server, timer wake-up
// included: the label at the player's size scrolls a long title at the
// fastest pace (a step every 10 ms) for a while (five runs), and the GUI thread's CPU time
// is divided by the steps taken. Given the X server's process id, its CPU per
// step too. Several runs, median first: the figure moves with the load of the
// machine, so compare builds in the same sitting, alternating.
//   scroll_step_bench [SECONDS] [X_SERVER_PID]   (default: 5 seconds; needs an X display)
#include "widgets/ScrollLabel.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>

namespace
{

struct CCountingLabel : CScrollLabel {
    void timerEvent(QTimerEvent *event) override
    {
        ++m_ticks;
        CScrollLabel::timerEvent(event);
    }
    long m_ticks = 0;
};

double ThreadCpuUs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Run time of all of a process's threads, in microseconds; 0 without one.
double ProcessRunUs(long pid)
{
    if (pid <= 0)
        return 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    if (DIR *dir = opendir(tasks.c_str())) {
        while (dirent *entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
            double ns = 0;
            if (stat >> ns)
                total += ns / 1e3;
        }
        closedir(dir);
    }
    return total;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5;
    const long server = argc > 2 ? std::atol(argv[2]) : 0;
    if (seconds <= 0 || QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "usage: scroll_step_bench [SECONDS] [X_SERVER_PID]   (on an X display)\n");
        return 2;
    }
    QWidget window;
    window.setWindowFlag(Qt::X11BypassWindowManagerHint);
    window.setGeometry(40, 40, 300, 60);
    CCountingLabel label;
    label.setParent(&window);
    label.setGeometry(20, 20, 150, 16);
    label.PreSubclassWindow();
    label.SetBackgroundColor(0 | 127 << 8 | 127 << 16);
    label.AddText("A rather long title that has to scroll across the display", 0, -1);
    window.show();
    auto runFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    runFor(500);

    std::vector<double> own, theirs;
    for (int run = 0; run < 5; ++run) {
        label.SetSpeed(1000);
        const long ticks = label.m_ticks;
        const double cpu = ThreadCpuUs();
        const double xCpu = ProcessRunUs(server);
        runFor(static_cast<int>(seconds * 200));
        label.SetSpeed(0);
        const double steps = static_cast<double>(label.m_ticks - ticks);
        if (steps <= 0)
            return 1;
        own.push_back((ThreadCpuUs() - cpu) / steps);
        theirs.push_back((ProcessRunUs(server) - xCpu) / steps);
    }
    std::sort(own.begin(), own.end());
    std::sort(theirs.begin(), theirs.end());
    std::printf("per step%s: GUI thread %.1f us (runs %.1f..%.1f)",
                label.StepsDrawnOnServer() ? " (drawn on the server)" : "", own[2], own.front(), own.back());
    if (server > 0)
        std::printf(", X server %.1f us (runs %.1f..%.1f)", theirs[2], theirs.front(), theirs.back());
    std::printf("\n");
    return 0;
}
