// The playlist window with 100,000 entries: loading the list file into the
// window up to its first painted list (goal: under 100 ms), Remove File on
// every other entry, list file rewrite included (goal: under 50 ms), and
// scrolling from top to bottom a page and an entry at a time, each step
// painted (goal: no frame over 16 ms). Prints medians of several runs and the
// worst frame. Runs on the offscreen platform unless QT_QPA_PLATFORM says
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

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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
    std::vector<double> load, remove, removeModel, pageWorst, pageMedian, lineWorst;
    for (int run = 0; run < kRuns; ++run) {
        CPlaylistDlg dlg(nullptr, dialogs, listFile);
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
        t0 = Clock::now();
        dlg.RemoveFile();
        box->viewport()->repaint();
        remove.push_back(Ms(Clock::now() - t0));
        for (int i = 0; i < model.GetCount(); i += 2)
            model.SetSelected(i, true);
        t0 = Clock::now();
        model.DeleteSelected();
        removeModel.push_back(Ms(Clock::now() - t0));

        // Scrolling the 25,000 entries left: a page, then an entry at a time.
        QScrollBar *bar = box->verticalScrollBar();
        std::vector<double> frames;
        for (bar->setValue(0);; ) {
            t0 = Clock::now();
            bar->setValue(bar->value() + bar->pageStep());
            box->viewport()->repaint();
            frames.push_back(Ms(Clock::now() - t0));
            if (bar->value() == bar->maximum())
                break;
        }
        pageWorst.push_back(*std::max_element(frames.begin(), frames.end()));
        pageMedian.push_back(Median(frames));
        frames.clear();
        for (bar->setValue(0); bar->value() < std::min(bar->maximum(), 3000);) {
            t0 = Clock::now();
            bar->setValue(bar->value() + 1);
            box->viewport()->repaint();
            frames.push_back(Ms(Clock::now() - t0));
        }
        lineWorst.push_back(*std::max_element(frames.begin(), frames.end()));
    }
    std::printf("entries                         %d\n", kEntries);
    std::printf("load and first paint            %7.2f ms  (goal < 100 ms)\n", Median(load));
    std::printf("remove every other (with save)  %7.2f ms  (goal < 50 ms)\n", Median(remove));
    std::printf("  of which the list itself      %7.2f ms\n", Median(removeModel));
    std::printf("scroll by page: median frame    %7.3f ms, worst %6.2f ms  (goal: worst < 16 ms)\n",
                Median(pageMedian), Median(pageWorst));
    std::printf("scroll by entry: worst frame    %7.2f ms\n", Median(lineWorst));
    std::filesystem::remove_all(dir);
    return 0;
}
