// Jump to Track and Sort over a 100,000-entry list showing titles: the jump
// window's opening (reading the list into its filter), then each keystroke of
// a few typed queries, backspaces included, up to the repainted match list
// (goal: every keystroke within one frame, 16 ms), with the filter's own share
// apart; and the time of each sort key over the whole list, the reorder and
// repaint included, the list file's rewrite shown apart. Tags come from a
// describer that makes them up from the path, so no disk is read. Prints the
// median and the worst of each. Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise. Beside the wall-clock times stands the
// thread's CPU time, which a busy machine changes less:
//   build/bin/jump_sort_bench [list.m3u]
// A list file named writes the bench's list there (for timing another
// player's jump window on the same entries) and times it too.
#include "playlist/JumpDlg.h"
#include "playlist/PlaylistBox.h"
#include "playlist/PlaylistDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr int kEntries = 100000;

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

double CpuMs()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Worst(const std::vector<double> &v)
{
    return *std::max_element(v.begin(), v.end());
}

const char *const kArtists[] = {"Beethoven",      "Björk",     "Sigur Rós",      "The Beatles",
                                "Miles Davis",    "Motörhead", "Daft Punk",      "Nina Simone",
                                "Ólafur Arnalds", "Radiohead", "Ennio Morricone"};
const char *const kWords[] = {"Symphony", "Night", "Café",  "Blue", "River", "Dance", "Requiem", "Sweep",
                              "Part",     "Light", "Ghost", "Élan", "Home",  "Train", "Fire",    "Moon"};

// Made up from the entry's number, which the path holds.
SEntryLine Describe(const std::string &path)
{
    const size_t dash = path.rfind('/');
    const int n = std::atoi(path.c_str() + dash + 1);
    SEntryLine line;
    line.artist = kArtists[n % std::size(kArtists)];
    line.album = std::string(kWords[n / 7 % std::size(kWords)]) + " " + std::to_string(n / 13 % 40);
    line.title = std::string(kWords[n % std::size(kWords)]) + " " + kWords[n / 3 % std::size(kWords)] + " " +
                 std::to_string(n % 23);
    line.trackNumber = n % 14 + 1;
    line.lengthMs = 60000 + (n * 7919) % 400000;
    line.text = line.artist + " - " + line.title;
    return line;
}

void WaitFor(const std::function<bool()> &done)
{
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}
} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kestrofon-jump-bench";
    std::filesystem::create_directories(dir);
    const std::string source = argc > 1 ? argv[1] : (dir / "source.m3u").string();
    {
        std::ofstream out(source, std::ios::binary);
        for (int i = 0; i < kEntries; ++i)
            out << "/home/user/Music/" << kArtists[i % std::size(kArtists)] << "/Album " << i / 13 % 40 << "/" << i
                << " - Track.mp3\r\n";
    }

    CNoDialogs dialogs;
    CPlaylistDlg dlg(nullptr, nullptr, dialogs, (dir / "MP3List.m3u").string(), Describe);
    dlg.SetShowTitles(true);
    dlg.show();
    dlg.Store().LoadList(source);
    WaitFor([&dlg] { return dlg.Descriptions().Pending() == 0; });

    // Opening: the filter reads every entry.
    std::vector<double> open;
    for (int run = 0; run < 5; ++run) {
        const auto t0 = Clock::now();
        dlg.JumpToTrack();
        open.push_back(Ms(Clock::now() - t0));
        dlg.JumpWindow()->hide();
    }
    dlg.JumpToTrack();
    CJumpDlg &jump = *dlg.JumpWindow();
    QApplication::processEvents();

    // Typed letter by letter, then taken back, then other words.
    const std::vector<std::string> queries = {"beethoven symphony 9", "bjork cafe", "night moon",
                                              "olafur élan 12",       "zzz",        "ghost train"};
    std::vector<double> keyFull, keyFilter, keyFullCpu, keyFilterCpu;
    size_t matches = 0;
    for (const std::string &query : queries) {
        std::vector<std::string> steps;
        for (size_t n = 1; n <= query.size(); ++n)
            steps.push_back(query.substr(0, n));
        for (size_t n = query.size(); n-- > 0;)
            steps.push_back(query.substr(0, n));
        for (const std::string &step : steps) {
            const QString text = QString::fromStdString(step);
            const double c0 = CpuMs();
            const auto t0 = Clock::now();
            jump.SetQuery(text);
            jump.MatchList()->viewport()->repaint();
            keyFull.push_back(Ms(Clock::now() - t0));
            keyFullCpu.push_back(CpuMs() - c0);
            matches += jump.Filter().Matches().size();
        }
    }
    // The filter alone, on a copy: the same keystrokes without the view.
    CJumpFilter filter;
    for (int i = 0; i < dlg.Model().GetCount(); ++i)
        filter.Add(dlg.ShownText(i), dlg.Model().GetEntryView(i));
    const auto timeFilter = [&](const std::string &query) {
        const double c0 = CpuMs();
        const auto t0 = Clock::now();
        filter.Filter(query);
        keyFilter.push_back(Ms(Clock::now() - t0));
        keyFilterCpu.push_back(CpuMs() - c0);
    };
    for (const std::string &query : queries) {
        for (size_t n = 1; n <= query.size(); ++n)
            timeFilter(query.substr(0, n));
        for (size_t n = query.size(); n-- > 0;)
            timeFilter(query.substr(0, n));
    }
    jump.hide();

    std::printf("jump over %d entries (titles shown):\n", dlg.Model().GetCount());
    std::printf("  open (filter read):     median %7.2f ms  worst %7.2f ms\n", Median(open), Worst(open));
    std::printf("  keystroke, repainted:   median %7.2f ms  worst %7.2f ms  (CPU: median %.2f, worst %.2f; %zu keys)\n",
                Median(keyFull), Worst(keyFull), Median(keyFullCpu), Worst(keyFullCpu), keyFull.size());
    std::printf("  keystroke, filter only: median %7.2f ms  worst %7.2f ms  (CPU: median %.2f, worst %.2f)\n",
                Median(keyFilter), Worst(keyFilter), Median(keyFilterCpu), Worst(keyFilterCpu));

    const std::pair<ESortKey, const char *> keys[] = {
        {ESortKey::Title, "title"},        {ESortKey::Artist, "artist"},   {ESortKey::Album, "album, track"},
        {ESortKey::FileName, "file name"}, {ESortKey::Path, "path"},       {ESortKey::Length, "length"},
        {ESortKey::Reverse, "reverse"},    {ESortKey::Random, "randomise"}};
    std::printf("sort over %d entries (median of 3; the list file's rewrite apart):\n", dlg.Model().GetCount());
    for (const auto &[key, name] : keys) {
        std::vector<double> order, orderCpu, whole;
        for (int run = 0; run < 3; ++run) {
            dlg.Sort(ESortKey::Random, false);
            const double c0 = CpuMs();
            auto t0 = Clock::now();
            const std::vector<int> sorted = SortedOrder(
                dlg.Model(), key, false, [&dlg](std::string_view p) { return dlg.Descriptions().Line(p); },
                dlg.Random());
            order.push_back(Ms(Clock::now() - t0));
            orderCpu.push_back(CpuMs() - c0);
            dlg.Sort(ESortKey::Random, false);
            t0 = Clock::now();
            dlg.Sort(key, false);
            dlg.ListBox()->viewport()->repaint();
            whole.push_back(Ms(Clock::now() - t0));
        }
        std::printf("  %-13s order %7.2f ms (CPU %7.2f)   sort, reorder, repaint and rewrite %7.2f ms\n", name,
                    Median(order), Median(orderCpu), Median(whole));
    }
    std::vector<double> save;
    for (int run = 0; run < 3; ++run) {
        const auto t0 = Clock::now();
        dlg.SaveListFileOrSay();
        save.push_back(Ms(Clock::now() - t0));
    }
    std::printf("  the list file's rewrite alone: %7.2f ms\n", Median(save));
    std::printf("(%zu matches in all)\n", matches);
    return 0;
}
