// The decoder's file reader: reads and seeks across its buffer behave as read() and lseek() would.
#include "MediaTestSupport.h"

#include "platform/media/BufferedReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

std::vector<unsigned char> Pattern(std::size_t size)
{
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>((i * 7919u) >> 3);
    return bytes;
}

} // namespace

TEST(BufferedReader, ReadsAndSeeksLikeTheFile)
{
    CTempDir dir;
    const std::size_t size = CBufferedReader::kBufferSize * 3 + 123;
    const std::vector<unsigned char> bytes = Pattern(size);
    const std::string path = dir.Path() + "/data.bin";
    {
        std::FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    CBufferedReader reader;
    ASSERT_EQ(reader.Open(path), 0);

    // Small reads across a buffer boundary, a seek back into the buffer, one far ahead, one large read past
    // the end, and seeks from the end and beyond it.
    struct SStep {
        off_t seek;
        int whence;
        std::size_t read;
    };
    const SStep steps[] = {
        {0, SEEK_SET, 4},
        {static_cast<off_t>(CBufferedReader::kBufferSize) - 6, SEEK_SET, 13},
        {-100, SEEK_CUR, 50},
        {200000, SEEK_SET, 1},
        {10, SEEK_CUR, CBufferedReader::kBufferSize + 17},
        {-10, SEEK_END, 64},
        {5, SEEK_END, 8},
        {0, SEEK_SET, size + 100},
    };
    off_t position = 0;
    for (const SStep &step : steps) {
        const off_t base = step.whence == SEEK_SET ? 0 : step.whence == SEEK_CUR ? position : off_t(size);
        position = base + step.seek;
        ASSERT_EQ(reader.Seek(step.seek, step.whence), position);
        std::vector<unsigned char> got(step.read);
        const ssize_t n = reader.Read(got.data(), got.size());
        const std::size_t expected =
            position >= off_t(size) ? 0 : std::min(step.read, size - static_cast<std::size_t>(position));
        ASSERT_EQ(n, static_cast<ssize_t>(expected)) << "at " << position;
        for (std::size_t i = 0; i < expected; ++i)
            ASSERT_EQ(got[i], bytes[static_cast<std::size_t>(position) + i]) << "at " << position + off_t(i);
        position += n;
    }
    EXPECT_EQ(reader.Seek(-1, SEEK_SET), -1);
    EXPECT_EQ(reader.Seek(0, SEEK_CUR), position); // a failed seek moves nothing
    EXPECT_EQ(reader.Seek(0, 42), -1);
}

TEST(BufferedReader, RefusesWhatIsNotARegularFile)
{
    CTempDir dir;
    const std::string fifo = dir.Path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string cases[] = {dir.Path(), fifo, "/dev/null", dir.Path() + "/missing.mp3"};
    for (const std::string &path : cases) {
        CBufferedReader reader;
        EXPECT_LT(reader.Open(path), 0) << path; // and returns at once, even for the FIFO
    }
}
