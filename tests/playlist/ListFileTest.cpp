// Reading, atomic writing and the place of the list file.
#include "playlist/ListFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{

std::vector<std::string> Names(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(ListFile, PathFollowsXdgDataHomeElseHome)
{
    EXPECT_EQ(ListFilePathFor("/x/data", "/home/u"), "/x/data/kestrofon/MP3List.m3u");
    EXPECT_EQ(ListFilePathFor("/x/data/", "/home/u"), "/x/data/kestrofon/MP3List.m3u");
    EXPECT_EQ(ListFilePathFor(nullptr, "/home/u"), "/home/u/.local/share/kestrofon/MP3List.m3u");
    EXPECT_EQ(ListFilePathFor("", "/home/u"), "/home/u/.local/share/kestrofon/MP3List.m3u");
    EXPECT_EQ(ListFilePathFor("relative/data", "/home/u"), "/home/u/.local/share/kestrofon/MP3List.m3u")
        << "a relative XDG folder is ignored";
    EXPECT_EQ(ListFilePathFor(nullptr, nullptr), "");
}

TEST(ListFile, MakeFoldersMakesParentsToo)
{
    TempDir dir;
    EXPECT_TRUE(MakeFolders(dir / "a/b/c"));
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    EXPECT_TRUE(MakeFolders(dir / "a/b/c")) << "an existing folder is fine";
    WriteBytes(dir / "file", "x");
    EXPECT_FALSE(MakeFolders(dir / "file"));
    EXPECT_FALSE(MakeFolders(dir / "file/sub"));
}

TEST(ListFile, ReadCreatesAMissingFileEmpty)
{
    TempDir dir;
    std::string content = "stale";
    EXPECT_TRUE(ReadListFile(dir / "new.m3u", content));
    EXPECT_EQ(content, "");
    EXPECT_TRUE(fs::is_regular_file(dir / "new.m3u"));
    EXPECT_EQ(fs::file_size(dir / "new.m3u"), 0u);

    WriteBytes(dir / "some.m3u", "/m/a\r\n/m/b\r\n");
    EXPECT_TRUE(ReadListFile(dir / "some.m3u", content));
    EXPECT_EQ(content, "/m/a\r\n/m/b\r\n");
}

TEST(ListFile, ReadRefusesFoldersPipesAndMissingFolders)
{
    TempDir dir;
    std::string content;
    EXPECT_FALSE(ReadListFile(dir.Path(), content));
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(ReadListFile(dir / "pipe", content)) << "and does not wait for a writer";
    EXPECT_FALSE(ReadListFile(dir / "no/such/folder.m3u", content));
    EXPECT_EQ(content, "");
}

TEST(ListFile, WriteReplacesTheFileAndLeavesNoTemporaryFile)
{
    TempDir dir;
    const std::string path = dir / "list.m3u";
    EXPECT_TRUE(WriteFileAtomically(path, "/m/a\r\n"));
    EXPECT_EQ(ReadBytes(path), "/m/a\r\n");
    ::chmod(path.c_str(), 0640);
    EXPECT_TRUE(WriteFileAtomically(path, ""));
    EXPECT_EQ(ReadBytes(path), "");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << "the old file's rights are kept";
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"list.m3u"});
}

TEST(ListFile, WriteThroughASymbolicLinkKeepsTheLink)
{
    TempDir dir;
    WriteBytes(dir / "real.m3u", "old\r\n");
    fs::create_symlink(dir / "real.m3u", dir / "link.m3u");
    EXPECT_TRUE(WriteFileAtomically(dir / "link.m3u", "new\r\n"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.m3u"));
    EXPECT_EQ(ReadBytes(dir / "real.m3u"), "new\r\n");
}

TEST(ListFile, WriteIntoAPathThatCannotBeAFolderFails)
{
    TempDir dir;
    WriteBytes(dir / "file", "keep");
    EXPECT_FALSE(WriteFileAtomically(dir / "file/list.m3u", "/m/a\r\n"));
    EXPECT_FALSE(WriteFileAtomically(dir / "missing/list.m3u", "/m/a\r\n"));
    EXPECT_FALSE(WriteFileAtomically(dir.Path() + "/", "/m/a\r\n"));
    EXPECT_EQ(ReadBytes(dir / "file"), "keep");
}

// A write that fails half way (here: the file size limit, which binds root
// too) leaves the old file whole and removes the temporary file.
TEST(ListFile, WriteThatFailsHalfWayKeepsTheOldFile)
{
    TempDir dir;
    const std::string path = dir / "list.m3u";
    WriteBytes(path, "/m/old\r\n");

    struct rlimit saved = {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = WriteFileAtomically(path, std::string(100000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(ReadBytes(path), "/m/old\r\n");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"list.m3u"});
}

// A folder the user may not write to. Root may write anywhere, so a test run
// as root does the save as the unprivileged user "nobody" in a child process.
TEST(ListFile, WriteIntoAFolderThatIsNotWritableKeepsTheOldFile)
{
    TempDir dir;
    const std::string folder = dir / "locked";
    ASSERT_TRUE(fs::create_directory(folder));
    WriteBytes(folder + "/list.m3u", "/m/old\r\n");
    ::chmod(dir.Path().c_str(), 0755);
    ::chmod((folder + "/list.m3u").c_str(), 0644);
    ::chmod(folder.c_str(), 0555);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        ::_exit(WriteFileAtomically(folder + "/list.m3u", "/m/new\r\n") ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save claimed success, 2: could not drop root";
    EXPECT_EQ(ReadBytes(folder + "/list.m3u"), "/m/old\r\n");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"list.m3u"});
}
