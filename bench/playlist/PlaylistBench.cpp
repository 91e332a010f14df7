// Loads and saves a list file of 100,000 entries, and reads the same file
// into memory in one call for comparison. Goals: load and save each under
// 30 ms, load at most 3x the plain read. Prints medians of interleaved runs.
//
// Freed memory is kept for reuse (no trimming, no mmap for large blocks), so
// that neither timing depends on whether the allocator happened to hand it
// fresh pages: on a virtual machine a first touch of fresh pages can cost more
// than the work measured. The very first load, on fresh memory, is shown too.
#include "playlist/ListFormat.h"
#include "playlist/PlaylistModel.h"
#include "playlist/PlaylistStore.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{

constexpr int kEntries = 100000;
constexpr int kRuns = 21;
constexpr double kGoalMs = 30.0;
constexpr double kGoalLoadRatio = 3.0;

class CNoDialogs : public IFileDialogs
{
  public:
    std::vector<std::string> ChooseOpenFiles(const FileDialogRequest &) override { return {}; }
    std::optional<std::string> ChooseOpenFile(const FileDialogRequest &) override { return {}; }
    std::optional<std::string> ChooseSaveFile(const FileDialogRequest &) override { return {}; }
};

double TimeMs(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The comparison: open, size, and one read() into a buffer of that size.
size_t ReadInOneCall(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st = {};
    ::fstat(fd, &st);
    std::string buffer(static_cast<size_t>(st.st_size), '\0');
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

} // namespace

int main()
{
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    const char *base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/kestrofon-bench-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::string loadPath = folder + "/load.m3u";
    const std::string savePath = folder + "/MP3List.m3u";

    CPlaylistModel model;
    CNoDialogs dialogs;
    CPlaylistStore store(model, dialogs, savePath);
    for (int i = 0; i < kEntries; ++i)
        model.AddEntry("/home/listener/Music/Artist " + std::to_string(i % 700) + "/Album " + std::to_string(i % 37) +
                       "/" + std::to_string(i % 20 + 1) + " - Track title " + std::to_string(i) + ".mp3");
    if (!store.SaveList(loadPath)) {
        std::fprintf(stderr, "cannot write %s\n", loadPath.c_str());
        return 2;
    }
    const auto bytes = std::filesystem::file_size(loadPath);

    // Reads and loads interleaved, taking turns at going first; saves apart,
    // so that their disk flushes do not land in the other timings.
    std::vector<double> reads, loads, saves;
    size_t sink = 0;
    model.ResetList();
    const double firstLoad = TimeMs([&] { store.LoadList(loadPath); });
    for (int run = 0; run <= kRuns; ++run) {
        model.ResetList(); // freeing the old list is not part of a load at start-up
        double read = 0, load = 0;
        if (run % 2 == 0) {
            read = TimeMs([&] { sink += ReadInOneCall(loadPath); });
            load = TimeMs([&] { store.LoadList(loadPath); });
        } else {
            load = TimeMs([&] { store.LoadList(loadPath); });
            read = TimeMs([&] { sink += ReadInOneCall(loadPath); });
        }
        if (run > 0) { // the first run warms the page cache and the allocator
            reads.push_back(read);
            loads.push_back(load);
        }
    }
    for (int run = 0; run <= kRuns; ++run) {
        const double save = TimeMs([&] { store.SaveList(savePath); });
        if (run > 0)
            saves.push_back(save);
    }
    if (model.GetCount() != kEntries || sink == 0) {
        std::fprintf(stderr, "load gave %d entries, expected %d\n", model.GetCount(), kEntries);
        return 2;
    }

    const double read = Median(reads), load = Median(loads), save = Median(saves);
    std::printf("list file: %d entries, %ju bytes; median (min) of %d runs\n", kEntries, static_cast<uintmax_t>(bytes),
                kRuns);
    std::printf("read in one call: %7.2f ms (%.2f)\n", read, *std::min_element(reads.begin(), reads.end()));
    std::printf("load:             %7.2f ms (%.2f)  %.2fx the read; goal < %.0f ms and <= %.0fx\n", load,
                *std::min_element(loads.begin(), loads.end()), load / read, kGoalMs, kGoalLoadRatio);
    std::printf("first load:       %7.2f ms on fresh memory\n", firstLoad);
    std::printf("save:             %7.2f ms (%.2f)  goal < %.0f ms; temporary file, fsync, rename\n", save,
                *std::min_element(saves.begin(), saves.end()), kGoalMs);
    const bool met = load < kGoalMs && save < kGoalMs && load <= kGoalLoadRatio * read;
    std::printf("%s\n", met ? "goals met" : "GOALS MISSED");

    std::filesystem::remove_all(folder);
    return met ? 0 : 1;
}
