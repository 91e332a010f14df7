// Reading, atomic writing and the place of the list file.
#include "playlist/ListFile.h"

#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{

// Directory iteration has no defined order, so the names are sorted to let a test compare them
// with a fixed vector. Dot files are listed too, so a leftover temporary file shows up as an extra
// name.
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
    // A trailing slash on the data folder must not give a doubled one in the result.
    EXPECT_EQ(ListFilePathFor("/x/data/", "/home/u"), "/x/data/kestrofon/MP3List.m3u");
    EXPECT_EQ(ListFilePathFor(nullptr, "/home/u"), "/home/u/.local/share/kestrofon/MP3List.m3u");
    // An empty variable counts as unset, just like a null one.
    EXPECT_EQ(ListFilePathFor("", "/home/u"), "/home/u/.local/share/kestrofon/MP3List.m3u");
    EXPECT_EQ(ListFilePathFor("relative/data", "/home/u"), "/home/u/.local/share/kestrofon/MP3List.m3u")
        << "a relative XDG folder is ignored";
    // With neither folder known the result is empty, not a path relative to the working folder.
    EXPECT_EQ(ListFilePathFor(nullptr, nullptr), "");
}

TEST(ListFile, MakeFoldersMakesParentsToo)
{
    ScratchDir dir{"kestrofon-playlist"};
    EXPECT_TRUE(MakeFolders(dir.Path("a/b/c")));
    EXPECT_TRUE(fs::is_directory(dir.Path("a/b/c")));
    EXPECT_TRUE(MakeFolders(dir.Path("a/b/c"))) << "an existing folder is fine";
    WriteBytes(dir.Path("file"), "x");
    // A regular file stands where the folder should be, so neither that path nor one below it can
    // become a folder.
    EXPECT_FALSE(MakeFolders(dir.Path("file")));
    EXPECT_FALSE(MakeFolders(dir.Path("file/sub")));
}

TEST(ListFile, ReadCreatesAMissingFileEmpty)
{
    ScratchDir dir{"kestrofon-playlist"};
    // The string starts non-empty so that the check below proves the read clears it.
    std::string content = "stale";
    EXPECT_TRUE(ReadListFile(dir.Path("new.m3u"), content));
    EXPECT_EQ(content, "");
    EXPECT_TRUE(fs::is_regular_file(dir.Path("new.m3u")));
    EXPECT_EQ(fs::file_size(dir.Path("new.m3u")), 0u);

    // The bytes come back untouched, CR LF included; splitting into lines is left to
    // ParseListFile.
    WriteBytes(dir.Path("some.m3u"), "/m/a\r\n/m/b\r\n");
    EXPECT_TRUE(ReadListFile(dir.Path("some.m3u"), content));
    EXPECT_EQ(content, "/m/a\r\n/m/b\r\n");
}

TEST(ListFile, ReadRefusesFoldersPipesAndMissingFolders)
{
    ScratchDir dir{"kestrofon-playlist"};
    std::string content;
    EXPECT_FALSE(ReadListFile(dir.Path(), content));
    // Opening a pipe for reading normally blocks until a writer comes, so a plain blocking open
    // would hang here. The pipe must really exist: a missing file would be created and read as
    // empty, with success.
    ASSERT_EQ(::mkfifo((dir.Path("pipe")).c_str(), 0600), 0);
    EXPECT_FALSE(ReadListFile(dir.Path("pipe"), content)) << "and does not wait for a writer";
    // A missing file is created, but its missing folders are not.
    EXPECT_FALSE(ReadListFile(dir.Path("no/such/folder.m3u"), content));
    EXPECT_EQ(content, "");
}

TEST(ListFile, WriteReplacesTheFileAndLeavesNoTemporaryFile)
{
    ScratchDir dir{"kestrofon-playlist"};
    const std::string path = dir.Path("list.m3u");
    EXPECT_TRUE(WriteFileAtomically(path, "/m/a\r\n"));
    EXPECT_EQ(ReadBytes(path), "/m/a\r\n");
    ::chmod(path.c_str(), 0640);
    // Empty content is a valid list and must still replace the old bytes. The mode set just above
    // has to carry over to the file that takes the old one's place.
    EXPECT_TRUE(WriteFileAtomically(path, ""));
    EXPECT_EQ(ReadBytes(path), "");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << "the old file's rights are kept";
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"list.m3u"});
}

TEST(ListFile, WriteThroughASymbolicLinkKeepsTheLink)
{
    ScratchDir dir{"kestrofon-playlist"};
    WriteBytes(dir.Path("real.m3u"), "old\r\n");
    // Renaming a temporary file over the link's own path would turn the link into a regular file
    // and leave real.m3u with its old bytes, so the write has to land on the target.
    fs::create_symlink(dir.Path("real.m3u"), dir.Path("link.m3u"));
    EXPECT_TRUE(WriteFileAtomically(dir.Path("link.m3u"), "new\r\n"));
    EXPECT_TRUE(fs::is_symlink(dir.Path("link.m3u")));
    EXPECT_EQ(ReadBytes(dir.Path("real.m3u")), "new\r\n");
}

TEST(ListFile, WriteIntoAPathThatCannotBeAFolderFails)
{
    ScratchDir dir{"kestrofon-playlist"};
    WriteBytes(dir.Path("file"), "keep");
    // Three paths that cannot be written: the parent is a regular file, the parent does not exist,
    // and the path ends in a slash and so names no file. Unlike MakeFolders, the write creates no
    // folders.
    EXPECT_FALSE(WriteFileAtomically(dir.Path("file/list.m3u"), "/m/a\r\n"));
    EXPECT_FALSE(WriteFileAtomically(dir.Path("missing/list.m3u"), "/m/a\r\n"));
    EXPECT_FALSE(WriteFileAtomically(dir.Path() + "/", "/m/a\r\n"));
    EXPECT_EQ(ReadBytes(dir.Path("file")), "keep");
}

// A write that fails half way (here: the file size limit, which binds root
// too) leaves the old file whole and removes the temporary file.
TEST(ListFile, WriteThatFailsHalfWayKeepsTheOldFile)
{
    ScratchDir dir{"kestrofon-playlist"};
    const std::string path = dir.Path("list.m3u");
    WriteBytes(path, "/m/old\r\n");

    // The limit holds for the whole process, so it is saved here and put back right after the one
    // write it is meant for.
    struct rlimit saved = {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write call return an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit drops; the hard one stays, so that a process without root rights can
    // raise the soft limit again. With 100000 bytes to write, at most 4096 fit before the failure.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after the limit is restored, since test output sent to a
    // file would be cut by the same limit.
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
    ScratchDir dir{"kestrofon-playlist"};
    // The outer folder is opened to 0755 so that another user can pass through it, while 0555 on
    // this one lets names be read but none be added or replaced.
    const std::string folder = dir.Path("locked");
    ASSERT_TRUE(fs::create_directory(folder));
    WriteBytes(folder + "/list.m3u", "/m/old\r\n");
    ::chmod(dir.Path().c_str(), 0755);
    ::chmod((folder + "/list.m3u").c_str(), 0644);
    ::chmod(folder.c_str(), 0555);

    // Giving up root cannot be undone, so it happens in a child. The child leaves through _exit,
    // so no destructor or test report runs a second time.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user id has changed, the process no longer has the right
        // to change its group.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        ::_exit(WriteFileAtomically(folder + "/list.m3u", "/m/new\r\n") ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status, so this must hold before the status is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save claimed success, 2: could not drop root";
    EXPECT_EQ(ReadBytes(folder + "/list.m3u"), "/m/old\r\n");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"list.m3u"});
}

namespace
{
// A process of this same program (a child, under the same name) for as long as the test wants.
class CSameProgram
{
  public:
    // The child is forked without an exec, so it keeps the program's name. The loop is needed
    // because pause() returns after any handled signal.
    CSameProgram()
    {
        m_pid = ::fork();
        if (m_pid == 0)
            for (;;)
                ::pause();
    }
    // The wait reaps the killed child; otherwise its pid would stay taken by a zombie.
    ~CSameProgram()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    pid_t Pid() const { return m_pid; }

  private:
    pid_t m_pid = -1;
};

// The pid is free only after the wait, because an unreaped child still counts as a process.
pid_t DeadPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}
} // namespace

// A save killed half-way leaves its temporary file; the next start removes it unless a live process of the
// program may still be writing it. A pid can be reused: a file older than the process its name gives is not
// that process's. Files that are not such temporary files stay whatever their names.
TEST(ListFile, StaleTemporaryFilesAreRemovedLiveOnesKept)
{
    ScratchDir dir{"kestrofon-playlist"};
    const std::string path = dir.Path("MP3List.m3u");
    WriteBytes(path, "/m/a.mp3\r\n");
    // Started before the files below are written, so that liveOne is not older than the process
    // its name gives.
    CSameProgram live;
    // For pid 4711 the default gives ".MP3List.m3u.tmp-4711-1-123": the list's name behind a dot,
    // the pid, then two more numbers.
    const auto temp = [&](pid_t pid, const std::string &rest = "-1-123") {
        return dir.Path(".MP3List.m3u.tmp-" + std::to_string(pid) + rest);
    };
    const std::string dead = temp(DeadPid());
    const std::string otherProgram = temp(::getppid());
    const std::string liveOne = temp(live.Pid());
    const std::string reused = temp(live.Pid(), "-2-456");
    // Each name misses the pattern in one way: a letter in the pid, one number too few, another
    // list's name, no leading dot. The last two carry dead pids, so only their names can save
    // them.
    const std::vector<std::string> notOurs = {dir.Path(".MP3List.m3u.tmp-12x-1-2"),
                                              dir.Path(".MP3List.m3u.tmp-1-2"),
                                              dir.Path(".Other.m3u.tmp-" + std::to_string(DeadPid()) + "-1-2"),
                                              dir.Path("MP3List.m3u.tmp-" + std::to_string(DeadPid()) + "-1-2")};
    for (const std::string &file : {dead, otherProgram, liveOne, reused})
        WriteBytes(file, "half a list");
    for (const std::string &file : notOurs)
        WriteBytes(file, "x");
    // The name fits and the pid is dead, but this is a folder and has to stay.
    const std::string folder = temp(DeadPid());
    fs::create_directory(folder);
    // Access and modification time both go back 3600 seconds, well before the live child started.
    const struct timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, reused.c_str(), anHourAgo, 0), 0);

    // The three are dead, otherProgram and reused.
    EXPECT_EQ(RemoveStaleTempFiles(path), 3);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(otherProgram)) << "the pid's process is another program";
    EXPECT_TRUE(fs::exists(liveOne)) << "it may be writing it now";
    EXPECT_FALSE(fs::exists(reused)) << "written before its process started";
    for (const std::string &file : notOurs)
        EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(ReadBytes(path), "/m/a.mp3\r\n");

    // Through a symbolic link, the files beside the file it names.
    ScratchDir other{"kestrofon-playlist"};
    const std::string link = other.Path("MP3List.m3u");
    fs::create_symlink(path, link);
    const std::string beside = temp(DeadPid());
    WriteBytes(beside, "x");
    // The link sits in another folder, so finding this file means following the link first. The
    // count is 1 because liveOne, still beside it, belongs to a running process.
    EXPECT_EQ(RemoveStaleTempFiles(link), 1);
    EXPECT_FALSE(fs::exists(beside));
}
