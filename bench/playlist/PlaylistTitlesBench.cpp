// The playlist window showing titles for a library of real MP3s (made by
// make-library.sh): the time from loading the list to the window painted,
// the time until every entry's title is in, the longest the GUI thread's
// event loop went without turning while the titles filled in (goal: under
// 50 ms), with a page scrolled every 20 ms meanwhile, and the memory the
// described list takes above an empty one (goal: under 20 MB).
//   bench/playlist/make-library.sh /tmp/kestrofon-library
//   build/bin/playlist_titles_bench /tmp/kestrofon-library/library.m3u
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "playlist/PlaylistBox.h"
#include "playlist/PlaylistDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
class CNoDialogs : public IFileDialogs
{
  public:
    std::vector<std::string> ChooseOpenFiles(const FileDialogRequest &) override { return {}; }
    std::optional<std::string> ChooseOpenFile(const FileDialogRequest &) override { return {}; }
    std::optional<std::string> ChooseSaveFile(const FileDialogRequest &) override { return {}; }
};

// The resident set, in kB.
long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// The heap in use, in kB.
long HeapKb()
{
    return static_cast<long>(mallinfo2().uordblks / 1024);
}
} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: playlist_titles_bench LIST.m3u (see bench/playlist/make-library.sh)\n");
        return 2;
    }
    const std::string list = argv[1];
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kestrofon-titles-bench";
    std::filesystem::create_directories(dir);

    CNoDialogs dialogs;
    CPlaylistDlg dlg(nullptr, nullptr, dialogs, (dir / "MP3List.m3u").string());
    CPlaylistBox *box = dlg.ListBox();
    dlg.resize(520, 700);
    dlg.show();
    QApplication::processEvents();
    malloc_trim(0);
    const long emptyRss = ResidentKb(), emptyHeap = HeapKb();

    QElapsedTimer clock;
    clock.start();
    if (!dlg.Store().LoadList(list)) {
        std::fprintf(stderr, "playlist_titles_bench: cannot load %s\n", list.c_str());
        return 1;
    }
    box->viewport()->repaint();
    const double shownMs = clock.nsecsElapsed() / 1e6;
    const int count = dlg.Model().GetCount();

    // The loop's pulse: a timer every 4 ms (a loop that spun all the time
    // would be pushed back by the system as a busy program); the longest
    // wait between two of its turns is the longest the loop was held up.
    double longestGapMs = 0, last = clock.nsecsElapsed() / 1e6;
    QTimer pulse;
    pulse.setTimerType(Qt::PreciseTimer);
    pulse.setInterval(4);
    QObject::connect(&pulse, &QTimer::timeout, [&] {
        const double now = clock.nsecsElapsed() / 1e6;
        longestGapMs = std::max(longestGapMs, now - last);
        last = now;
    });
    // A user paging down the list meanwhile, a page every 20 ms, then back up.
    QTimer scroll;
    scroll.setInterval(20);
    int direction = 1;
    QObject::connect(&scroll, &QTimer::timeout, [&] {
        QScrollBar *bar = box->verticalScrollBar();
        if (bar->value() >= bar->maximum())
            direction = -1;
        else if (bar->value() <= 0)
            direction = 1;
        bar->setValue(bar->value() + direction * bar->pageStep());
    });
    // Only the turns that were held up are kept: a list of every turn would
    // weigh more than the titles.
    std::vector<double> gaps;
    long turns = 0;
    QObject::connect(&pulse, &QTimer::timeout, [&] {
        static double previous = -1;
        const double now = clock.nsecsElapsed() / 1e6;
        ++turns;
        if (previous >= 0 && now - previous > 16)
            gaps.push_back(now - previous);
        previous = now;
    });
    pulse.start();
    scroll.start();
    double allInMs = -1;
    const double limitMs = 600000;
    while (clock.nsecsElapsed() / 1e6 < limitMs) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (dlg.Descriptions().Pending() == 0 && static_cast<int>(dlg.Descriptions().CachedCount()) >= count) {
            allInMs = clock.nsecsElapsed() / 1e6;
            break;
        }
    }
    const std::vector<double> fillGaps = std::exchange(gaps, {});
    const long fillTurns = std::exchange(turns, 0);
    const double fillLongest = std::exchange(longestGapMs, 0.0);
    // The same scrolling with every title in: what the machine itself holds
    // the loop up by (other programs, the painting), for comparison.
    last = clock.nsecsElapsed() / 1e6;
    const double controlEnd = last + 3000;
    while (clock.nsecsElapsed() / 1e6 < controlEnd)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const std::vector<double> idleGaps = std::exchange(gaps, {});
    const long idleTurns = turns;
    const double idleLongest = longestGapMs;
    longestGapMs = fillLongest;
    scroll.stop();
    pulse.stop();
    QApplication::processEvents();
    malloc_trim(0);
    const long fullRss = ResidentKb(), fullHeap = HeapKb();
    auto over = [](const std::vector<double> &v, double ms) {
        return std::count_if(v.begin(), v.end(), [ms](double g) { return g > ms; });
    };

    std::printf("entries:                       %d\n", count);
    std::printf("load to window painted:        %.1f ms\n", shownMs);
    std::printf("all titles in:                 %.0f ms%s\n", allInMs, allInMs < 0 ? " (not within the limit)" : "");
    std::printf("longest GUI loop gap:          %.1f ms while filling in (goal: under 50 ms); of %ld turns, %ld over "
                "16 ms, %ld over 50 ms\n",
                longestGapMs, fillTurns, static_cast<long>(fillGaps.size()), static_cast<long>(over(fillGaps, 50)));
    std::printf("  the same scrolling, all in:  %.1f ms longest; of %ld turns, %ld over 16 ms, %ld over 50 ms\n",
                idleLongest, idleTurns, static_cast<long>(idleGaps.size()), static_cast<long>(over(idleGaps, 50)));
    std::printf("memory above the empty list:   %.1f MB resident, %.1f MB heap (goal: under 20 MB)\n",
                (fullRss - emptyRss) / 1024.0, (fullHeap - emptyHeap) / 1024.0);
    std::printf("sample: \"%s\"  %s\n", box->EntryText(count / 2).toUtf8().constData(),
                box->LengthText(count / 2).toUtf8().constData());
    return allInMs < 0 ? 1 : 0;
}
