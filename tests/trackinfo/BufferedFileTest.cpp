/*
 * Checks CBufferedFile against a string holding the same bytes. A long seeded walk of seeks and
 * reads tracks the expected position itself and compares each result with the string; two short
 * tests then take the ends of a small file and paths that must not open.
 */
#include "trackinfo/BufferedFile.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>

namespace
{
// The fixed seed gives the same bytes on each call, so a failing step can be repeated.
std::string Noise(std::size_t size)
{
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char &c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// Reads and seeks of the walk's kinds, across buffer edges, give the bytes of
// the file at the logical position.
TEST(BufferedFileTest, ReadsWhatIsAtThePosition)
{
    // Three full buffers and a partial one, so the walk also meets a last buffer that is not
    // filled.
    const std::size_t size = 3 * CBufferedFile::kBufferSize + 1234;
    std::string bytes = Noise(size);
    ScratchDir dir;
    CBufferedFile file;
    ASSERT_TRUE(file.Open(dir.Write("n.bin", bytes)));
    EXPECT_EQ(file.Size(), std::int64_t(size));

    std::mt19937 random(11);
    std::int64_t position = 0;
    for (int step = 0; step < 200000; ++step) {
        unsigned kind = random() % 8;
        if (kind < 3) {
            std::int64_t offset = kind == 0 ? -3 : kind == 1 ? 413 : std::int64_t(random() % 70000);
            bool ok = file.Seek(offset);
            // A seek to before the start must fail and leave the position alone: at 2, an offset
            // of -3 is refused and 2 stays.
            EXPECT_EQ(ok, position + offset >= 0);
            if (ok)
                position += offset;
        } else if (kind == 3 && random() % 64 == 0) {
            std::int64_t back = random() % 300;
            ASSERT_TRUE(file.SeekFromEnd(back));
            position = std::int64_t(size) - back;
        } else {
            std::size_t count = kind == 4 ? 128 : 4;
            char got[128];
            std::size_t n = file.Read(got, count);
            // Past the end the count is set to 0 first, as the unsigned size - position would wrap
            // to a huge number.
            std::size_t expect = position >= std::int64_t(size) ? 0 : std::min<std::size_t>(count, size - position);
            ASSERT_EQ(n, expect) << "at " << position;
            ASSERT_EQ(std::string(got, n), bytes.substr(std::min<std::size_t>(position, size), n)) << position;
            position += std::int64_t(n);
        }
        ASSERT_EQ(file.Position(), position);
        if (position > std::int64_t(size) + 100000) {
            file.Seek(-position);
            position = 0;
        }
    }
}

TEST(BufferedFileTest, EdgesOfTheFile)
{
    ScratchDir dir;
    CBufferedFile file;
    ASSERT_TRUE(file.Open(dir.Write("s.bin", "abcdef")));
    EXPECT_FALSE(file.Seek(-1));
    EXPECT_FALSE(file.SeekFromEnd(7));
    EXPECT_EQ(file.Position(), 0);
    EXPECT_TRUE(file.SeekFromEnd(6));
    char got[8];
    EXPECT_EQ(file.Read(got, 8), 6u);
    EXPECT_TRUE(file.Seek(100));
    EXPECT_EQ(file.Read(got, 1), 0u);
    EXPECT_TRUE(file.SeekFromEnd(0));
    EXPECT_EQ(file.Read(got, 1), 0u);
}

TEST(BufferedFileTest, RefusesWhatIsNotARegularFile)
{
    ScratchDir dir;
    CBufferedFile file;
    EXPECT_FALSE(file.Open(dir.Path("")));
    // errno is read straight after Open, before another call can change it.
    EXPECT_EQ(errno, EISDIR);
    EXPECT_FALSE(file.Open("/dev/null"));
    EXPECT_EQ(errno, ENODEV);
    EXPECT_FALSE(file.Open(dir.Path("missing")));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(file.IsOpen());
    char got[4];
    EXPECT_EQ(file.Read(got, 4), 0u);
}
} // namespace
