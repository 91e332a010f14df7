// The buffered file: reads and seeks across its buffer behave as read() and lseek() on the file would, errors
// are told apart from the end of the file, and only regular files are opened.
#include "platform/files/BufferedFile.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <random>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

std::string Noise(std::size_t size)
{
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char &c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// One step of a walk: a seek (or none), then a read of read bytes (or none).
enum EMove { kNoMove, kSet, kCur, kEnd, kBy, kFromEnd };
struct SStep {
    EMove move;
    std::int64_t offset;
    std::size_t read;
};

// Does step on file and on a model of it (the bytes and the position), and compares what each gives.
void Walk(CBufferedFile &file, const std::string &bytes, std::int64_t &position, const SStep &step)
{
    const std::int64_t size = static_cast<std::int64_t>(bytes.size());
    if (step.move != kNoMove) {
        const std::int64_t base = step.move == kSet ? 0 : step.move == kCur || step.move == kBy ? position : size;
        const std::int64_t offset = step.move == kFromEnd ? -step.offset : step.offset;
        const bool valid = offset >= -base && offset <= kMax - base && (step.move != kFromEnd || step.offset >= 0);
        errno = 0;
        const std::int64_t got = step.move == kBy        ? file.SeekBy(offset)
                                 : step.move == kFromEnd ? file.SeekFromEnd(step.offset)
                                                         : file.Seek(offset, step.move == kSet   ? SEEK_SET
                                                                             : step.move == kCur ? SEEK_CUR
                                                                                                 : SEEK_END);
        if (valid)
            position = base + offset;
        ASSERT_EQ(got, valid ? position : -1) << "seek " << step.move << " by " << step.offset;
        if (!valid) {
            ASSERT_EQ(errno, EINVAL);
        }
    }
    if (step.read > 0) {
        std::vector<char> got(step.read);
        const ssize_t n = file.Read(got.data(), got.size());
        const std::size_t expected = position >= size ? 0 : std::min<std::size_t>(step.read, size - position);
        ASSERT_EQ(n, static_cast<ssize_t>(expected)) << "read " << step.read << " at " << position;
        ASSERT_EQ(std::string(got.data(), expected), bytes.substr(std::min<std::size_t>(position, size), expected))
            << "read " << step.read << " at " << position;
        position += n;
    }
    ASSERT_EQ(file.Position(), position);
}

TEST(BufferedFileTest, ReadsAndSeeksAsTheFileDoes)
{
    constexpr std::size_t kBuffer = CBufferedFile::kBufferSize;
    const std::size_t size = 3 * kBuffer + 1234;
    const std::string bytes = Noise(size);
    ScratchDir dir("kestrofon-files");
    CBufferedFile file;
    ASSERT_EQ(file.Open(dir.Write("n.bin", bytes)), 0);
    EXPECT_EQ(file.Size(), std::int64_t(size));

    // First the edges: small reads across a buffer's end, a step back into the buffer, one far ahead, a large
    // read that starts in the buffer, reads at and past the end, and seeks that would land before the start.
    const SStep edges[] = {
        {kSet, 0, 4},
        {kSet, std::int64_t(kBuffer) - 6, 13},
        {kBy, -3, 4},
        {kCur, -100, 50},
        {kSet, 200000, 1},
        {kCur, 10, kBuffer + 17},
        {kBy, -std::int64_t(kBuffer) - 40, 2 * kBuffer},
        {kEnd, -10, 64},
        {kFromEnd, 300, 128},
        {kEnd, 5, 8},
        {kSet, 0, size + 100},
        {kSet, -1, 0},
        {kEnd, -std::int64_t(size) - 1, 0},
        {kFromEnd, std::int64_t(size) + 1, 0},
        {kFromEnd, -1, 0},
        {kBy, -std::int64_t(size) - 200, 1},
    };
    std::int64_t position = 0;
    for (const SStep &step : edges)
        ASSERT_NO_FATAL_FAILURE(Walk(file, bytes, position, step));

    // Then a long random walk of the frame walk's and the decoder's kinds of steps.
    std::mt19937 random(11);
    for (int i = 0; i < 200000; ++i) {
        SStep step{kNoMove, 0, 0};
        const unsigned kind = random() % 16;
        if (kind < 3)
            step = {kBy, kind == 0 ? -3 : kind == 1 ? 413 : std::int64_t(random() % 70000), 0};
        else if (kind == 3)
            step = {kBy, -std::int64_t(random() % 100000), 0};
        else if (kind == 4 && random() % 16 == 0)
            step = {random() % 2 ? kFromEnd : kEnd, std::int64_t(random() % 300) - 150, 0};
        else if (kind == 5 && random() % 16 == 0)
            step = {random() % 2 ? kSet : kCur, std::int64_t(random() % (size + 1000)) - 500, 0};
        if (kind == 6 && random() % 64 == 0)
            step.read = kBuffer + random() % (2 * kBuffer);
        else if (kind >= 6)
            step.read = kind < 12 ? 4 : kind < 15 ? 128 : 1 + random() % 4000;
        ASSERT_NO_FATAL_FAILURE(Walk(file, bytes, position, step)) << "step " << i;
        if (position > std::int64_t(size) + 100000) {
            ASSERT_NO_FATAL_FAILURE(Walk(file, bytes, position, {kSet, 0, 0}));
        }
    }
}

TEST(BufferedFileTest, EdgesOfTheFile)
{
    ScratchDir dir("kestrofon-files");
    const std::string path = dir.Write("s.bin", "abcdef");
    CBufferedFile file;
    ASSERT_EQ(file.Open(path), 0);
    char got[8];

    // Seeks that fail leave the position where it was.
    ASSERT_EQ(file.SeekBy(1), 1);
    const SStep refused[] = {{kBy, -2, 0},      {kSet, -1, 0},   {kEnd, -7, 0}, {kFromEnd, 7, 0},
                             {kFromEnd, -1, 0}, {kCur, kMax, 0}, {kBy, kMax, 0}};
    std::int64_t position = 1;
    for (const SStep &step : refused)
        ASSERT_NO_FATAL_FAILURE(Walk(file, "abcdef", position, step));
    errno = 0;
    EXPECT_EQ(file.Seek(0, 42), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(file.Position(), 1);

    // Past the end a read gives nothing, also a few bytes past it (the refill reaches back before the end),
    // and at the largest position (where pread() itself would refuse).
    for (std::int64_t past : {std::int64_t(6), std::int64_t(10), std::int64_t(100), kMax}) {
        ASSERT_EQ(file.Seek(past, SEEK_SET), past);
        EXPECT_EQ(file.Read(got, 4), 0) << past;
        std::vector<char> large(2 * CBufferedFile::kBufferSize);
        EXPECT_EQ(file.Read(large.data(), large.size()), 0) << past;
    }

    // The end is the file's end now, not when it was opened.
    dir.Write("s.bin", "gh", true);
    EXPECT_EQ(file.Size(), 8);
    ASSERT_EQ(file.SeekFromEnd(3), 5);
    EXPECT_EQ(file.Read(got, 3), 3);
    EXPECT_EQ(std::string(got, 3), "fgh");

    // Opening another file closes this one and forgets its buffer.
    ASSERT_EQ(file.Open(dir.Write("t.bin", "uvwxyz")), 0);
    EXPECT_EQ(file.Position(), 0);
    EXPECT_EQ(file.Read(got, 3), 3);
    EXPECT_EQ(std::string(got, 3), "uvw");
}

// A read error is -1 with errno, not the end of the file, whether the buffer or the caller's memory is read
// into; the bytes before it are still given. /proc/self/mem is a regular file that fails (EIO) where this
// process has nothing mapped: here a hole between two pages.
TEST(BufferedFileTest, ReadErrorIsNotTheEnd)
{
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void *map = mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    auto *memory = static_cast<unsigned char *>(map);
    ASSERT_EQ(munmap(memory + page, page), 0);
    for (std::size_t i = 0; i < page; ++i)
        memory[i] = static_cast<unsigned char>(i * 7);
    const std::int64_t hole = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(memory + page));

    CBufferedFile file;
    if (file.Open("/proc/self/mem") != 0) {
        munmap(memory, page);
        munmap(memory + 2 * page, page);
        GTEST_SKIP() << "no /proc/self/mem";
    }
    unsigned char got[200];
    std::vector<unsigned char> large(2 * CBufferedFile::kBufferSize);
    ASSERT_EQ(file.Seek(hole - 100, SEEK_SET), hole - 100);
    EXPECT_EQ(file.Read(got, sizeof got), 100);
    EXPECT_EQ(std::memcmp(got, memory + page - 100, 100), 0);
    for (std::size_t count : {sizeof got, large.size()}) {
        errno = 0;
        EXPECT_EQ(file.Read(large.data(), count), -1) << count;
        EXPECT_EQ(errno, EIO) << count;
        EXPECT_EQ(file.Position(), hole) << count;
    }
    ASSERT_EQ(file.SeekBy(-std::int64_t(page)), hole - std::int64_t(page));
    EXPECT_EQ(file.Read(large.data(), large.size()), ssize_t(page));
    EXPECT_EQ(std::memcmp(large.data(), memory, page), 0);

    munmap(memory, page);
    munmap(memory + 2 * page, page);
}

TEST(BufferedFileTest, RefusesWhatIsNotARegularFile)
{
    ScratchDir dir("kestrofon-files");
    const std::string fifo = dir.Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        int error;
    } cases[] = {{dir.Path(""), EISDIR}, {fifo, ENODEV}, {"/dev/null", ENODEV}, {dir.Path("missing"), ENOENT}};
    for (const auto &c : cases) {
        CBufferedFile file;
        ASSERT_EQ(file.Open(dir.Write("open.bin", "abc")), 0);
        errno = 0;
        EXPECT_EQ(file.Open(c.path), -c.error) << c.path; // and returns at once, even for the FIFO
        EXPECT_EQ(errno, c.error) << c.path;
        // The file open before is closed.
        EXPECT_FALSE(file.IsOpen());
        char got[4];
        const std::int64_t results[] = {file.Read(got, 4), file.Read(got, 0), file.Seek(0, SEEK_SET), file.SeekBy(1),
                                        file.Size()};
        for (std::int64_t result : results)
            EXPECT_EQ(result, -1) << c.path;
        EXPECT_EQ(errno, EBADF);
    }
}

} // namespace

#include "platform/files/TrackFile.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace
{
TEST(TrackFileTest, OnlyRegularFilesOutsideTheKernelsFileSystems)
{
    ScratchDir dir("kestrofon-trackfile");
    const std::string fifo = dir.Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = dir.Path("socket");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    const std::string regular = dir.Write("a.mp3", "abc");
    const std::string link = dir.Path("link.mp3");
    ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {regular, 0},
        {dir.Path(""), -EISDIR},
        {fifo, -kTrackNotRegular},
        {link, -kTrackNotRegular}, // followed
        {socketPath, -kTrackNotRegular},
        {"/dev/zero", -kTrackNotRegular},
        {"/dev/urandom", -kTrackNotRegular},
        {"/proc/self/status", -kTrackKernelFile},
        {"/proc/self/fd/" + std::to_string(sock), -kTrackNotRegular},
        {"/sys/kernel/uevent_seqnum", -kTrackKernelFile},
        {dir.Path("missing"), -ENOENT},
        {"", -ENOENT},
        {regular + std::string(1, '\0') + ".txt", -kTrackNulInPath},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CheckTrackFile(c.path), c.error) << c.path << ": " << TrackFileProblem(c.error);
        const int fd = OpenTrackFile(c.path);
        if (c.error == 0) {
            ASSERT_GE(fd, 0) << c.path;
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0); // reads wait again
            ::close(fd);
        } else {
            EXPECT_EQ(fd, c.error) << c.path;
        }
        EXPECT_FALSE(TrackFileProblem(c.error).empty());
    }
    ::close(sock);
}
} // namespace
