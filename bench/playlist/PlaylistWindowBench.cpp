// The playlist window with 100,000 entries: loading the list file into the
// window up to its first painted list (goal: under 100 ms), Remove File on
// every other entry up to the repainted list (goal: under 50 ms; the list
// file's rewrite that follows is shown apart), and
// scrolling from top to bottom a page and an entry at a time, each step
// painted (goal: no frame over 16 ms). Prints medians of several runs and the
// worst frames (medians over the runs). Runs on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise:
//   build/bin/playlist_window_bench
#include "playlist/PlaylistBox.h"
#include "playlist/PlaylistDlg.h"

#include <QApplication>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr int kEntries = 100000;
constexpr int kRuns = 5;

class CNoDialogs : public IFileDialogs
{
  public:
    std::vector<std::string> ChooseOpenFiles(const FileDialogRequest &) override { return {}; }
    std::optional<std::string> ChooseOpenFile(const FileDialogRequest &) override { return {}; }
    std::optional<std::string> ChooseSaveFile(const FileDialogRequest &) override { return {}; }
};

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

double Median(std::vector<double> v)
{
    return Percentile(std::move(v), 0.5);
}
} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kestrofon-window-bench";
    std::filesystem::create_directories(dir);
    const std::string listFile = (dir / "MP3List.m3u").string();
    const std::string source = (dir / "source.m3u").string();
    {
        std::ofstream out(source, std::ios::binary);
        for (int i = 0; i < kEntries; ++i)
            out << "/home/user/Music/Artist " << i % 300 << "/Album " << i % 17 << "/" << i << " - Track title.mp3\r\n";
    }

    CNoDialogs dialogs;
    std::vector<double> load, remove, save, removeModel, pageWorst, pageP99, pageMedian, lineWorst, lineP99;
    for (int run = 0; run < kRuns; ++run) {
        CPlaylistDlg dlg(nullptr, nullptr, dialogs, listFile);
        CPlaylistBox *box = dlg.ListBox();
        dlg.show();
        QApplication::processEvents();

        auto t0 = Clock::now();
        dlg.Store().LoadList(source);
        box->viewport()->repaint();
        load.push_back(Ms(Clock::now() - t0));

        CPlaylistModel &model = dlg.Model();
        for (int i = 0; i < model.GetCount(); i += 2)
            model.SetSelected(i, true);
        // Remove File's own work, then its rewrite of the list file (which
        // ends with an fsync, so it costs what the disk takes).
        t0 = Clock::now();
        model.DeleteSelected();
        model.SetSelected(model.GetCurrent(), true);
        box->viewport()->repaint();
        remove.push_back(Ms(Clock::now() - t0));
        t0 = Clock::now();
        dlg.Store().SaveListFile();
        save.push_back(Ms(Clock::now() - t0));
        for (int i = 0; i < model.GetCount(); i += 2)
            model.SetSelected(i, true);
        t0 = Clock::now();
        model.DeleteSelected();
        removeModel.push_back(Ms(Clock::now() - t0));

        // Scrolling the 25,000 entries left: a page, then an entry at a time.
        QScrollBar *bar = box->verticalScrollBar();
        std::vector<double> frames;
        for (bar->setValue(0);;) {
            t0 = Clock::now();
            bar->setValue(bar->value() + bar->pageStep());
            box->viewport()->repaint();
            frames.push_back(Ms(Clock::now() - t0));
            if (bar->value() == bar->maximum())
                break;
        }
        pageWorst.push_back(*std::max_element(frames.begin(), frames.end()));
        pageP99.push_back(Percentile(frames, 0.99));
        pageMedian.push_back(Median(frames));
        frames.clear();
        for (bar->setValue(0); bar->value() < std::min(bar->maximum(), 3000);) {
            t0 = Clock::now();
            bar->setValue(bar->value() + 1);
            box->viewport()->repaint();
            frames.push_back(Ms(Clock::now() - t0));
        }
        lineWorst.push_back(*std::max_element(frames.begin(), frames.end()));
        lineP99.push_back(Percentile(frames, 0.99));
    }
    std::printf("entries                         %d\n", kEntries);
    std::printf("load and first paint            %7.2f ms  (goal < 100 ms)\n", Median(load));
    std::printf("remove every other and repaint  %7.2f ms  (goal < 50 ms)\n", Median(remove));
    std::printf("  removal alone, 25,000 of 50,000 %5.2f ms\n", Median(removeModel));
    std::printf("  then the list file's rewrite  %7.2f ms  (50,000 entries, fsync included)\n", Median(save));
    std::printf("scroll by page: median frame    %7.3f ms, 99th %6.2f ms, worst %6.2f ms  (goal: worst < 16 ms)\n",
                Median(pageMedian), Median(pageP99), Median(pageWorst));
    std::printf("scroll by entry: 99th frame     %7.2f ms, worst %6.2f ms\n", Median(lineP99), Median(lineWorst));
    std::filesystem::remove_all(dir);
    return 0;
}
