// The list file, loading and saving playlists, and the three dialogs, with a
// stand-in for the dialogs and scratch folders for every file.
#include "playlist/PlaylistStore.h"

#include "playlist/ListFile.h"
#include "playlist/ListFormat.h"
#include "playlist/PlaylistModel.h"

#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Answers each dialog with the next prepared choice; no choice is a cancel.
class CFakeDialogs : public IFileDialogs
{
  public:
    // The exchange hands out the prepared files and leaves an empty list behind. A choice thus
    // serves one dialog only, and the next call counts as cancelled unless the test prepares
    // another.
    std::vector<std::string> ChooseOpenFiles(const FileDialogRequest &request) override
    {
        m_requests.push_back(request);
        return std::exchange(m_files, {});
    }
    // Shares m_file with the save dialog, so one prepared name goes to whichever of the two is
    // asked first and is then used up.
    std::optional<std::string> ChooseOpenFile(const FileDialogRequest &request) override
    {
        m_requests.push_back(request);
        return std::exchange(m_file, std::nullopt);
    }
    std::optional<std::string> ChooseSaveFile(const FileDialogRequest &request) override
    {
        m_requests.push_back(request);
        return std::exchange(m_file, std::nullopt);
    }

    std::vector<std::string> m_files;
    std::optional<std::string> m_file;
    // Requests in the order they were made, cancelled dialogs included, so back() is the latest
    // one.
    std::vector<FileDialogRequest> m_requests;
};

// Returns strings of its own, so a result can be compared after the model has been changed or
// emptied.
std::vector<std::string> Entries(const CPlaylistModel &model)
{
    std::vector<std::string> entries;
    for (int i = 0; i < model.GetCount(); ++i)
        entries.push_back(model.GetEntryText(i));
    return entries;
}

// The order of the members matters: the list file path is built from m_dir, and m_store is given
// the model, the dialogs and that path. The store therefore comes last and is destroyed first,
// while the others still exist.
class PlaylistStore : public ::testing::Test
{
  protected:
    ScratchDir m_dir{"kestrofon-playlist"};
    CPlaylistModel m_model;
    CFakeDialogs m_dialogs;
    // Neither of the two folders in this path exists when a test starts, so the store has to make
    // them, or the test does it before it writes the file itself.
    std::string m_listFile = m_dir.Path("data/kestrofon/MP3List.m3u");
    CPlaylistStore m_store{m_model, m_dialogs, m_listFile};
};

} // namespace

TEST_F(PlaylistStore, FirstStartMakesTheFolderAndAnEmptyListFile)
{
    // A list file that is not there yet counts as a successful load of an empty list, not as a
    // failure.
    EXPECT_TRUE(m_store.LoadListFile());
    EXPECT_EQ(m_model.GetCount(), 0);
    EXPECT_EQ(m_model.GetCurrent(), -1);
    ASSERT_TRUE(fs::is_regular_file(m_listFile));
    EXPECT_EQ(fs::file_size(m_listFile), 0u);
}

TEST_F(PlaylistStore, LoadReplacesTheListAndEmptiesItFirst)
{
    // Gives the load something to replace. If the new entries were merely appended, the comparison
    // below would find three.
    m_model.AddEntry("/m/old.mp3");
    WriteBytes(m_dir.Path("two.m3u"), "/m/a.mp3\r\n/m/b.mp3\r\n");
    EXPECT_TRUE(m_store.LoadList(m_dir.Path("two.m3u")));
    EXPECT_EQ(Entries(m_model), (std::vector<std::string>{"/m/a.mp3", "/m/b.mp3"}));
    EXPECT_EQ(m_model.GetCurrent(), 0);

    // The two entries loaded above are gone although this load fails: the list is emptied either
    // way, and the caller learns of the failure from the result alone.
    EXPECT_FALSE(m_store.LoadList(m_dir.Path())) << "a folder cannot be read";
    EXPECT_EQ(m_model.GetCount(), 0);
    EXPECT_EQ(m_model.GetCurrent(), -1);

    EXPECT_TRUE(m_store.LoadList(m_dir.Path("typed-name.m3u")));
    EXPECT_EQ(m_model.GetCount(), 0);
    EXPECT_EQ(fs::file_size(m_dir.Path("typed-name.m3u")), 0u) << "a missing file is created empty";
}

// A file too large for memory (sparse here: 64 GiB of nothing) is refused,
// not a crash, and without trying to hold it.
TEST_F(PlaylistStore, AFileTooLargeForMemoryLeavesTheListEmpty)
{
    // An entry already in the list shows that the failed load empties it, which an empty model
    // could not show.
    m_model.AddEntry("/m/old.mp3");
    const std::string huge = m_dir.Path("huge.m3u");
    WriteBytes(huge, "");
    // The shift is done in uintmax_t because 64 << 30 is 2 to the power of 36, more than a 32-bit
    // int holds.
    fs::resize_file(huge, std::uintmax_t{64} << 30);
    EXPECT_FALSE(m_store.LoadList(huge));
    EXPECT_EQ(m_model.GetCount(), 0);
}

TEST_F(PlaylistStore, RelativeEntriesAreTakenFromThePlaylistsFolder)
{
    fs::create_directory(m_dir.Path("lists"));
    // The header and the EXTINF line yield no entries. The relative path is joined to "lists", the
    // folder of the playlist, not to the working folder, and the absolute path is kept as it
    // stands.
    WriteBytes(m_dir.Path("lists/mix.m3u"), "#EXTM3U\n#EXTINF:1,A\nsongs/a.mp3\n/abs/b.mp3\n");
    m_store.LoadList(m_dir.Path("lists/mix.m3u"));
    EXPECT_EQ(Entries(m_model), (std::vector<std::string>{m_dir.Path("lists/songs/a.mp3"), "/abs/b.mp3"}));
}

TEST_F(PlaylistStore, SaveWritesTheExactBytes)
{
    EXPECT_TRUE(m_store.SaveList(m_dir.Path("empty.m3u")));
    EXPECT_EQ(ReadBytes(m_dir.Path("empty.m3u")), "") << "an empty list gives 0 bytes";
    // Every entry ends in CR LF, the last one too, so a path added by a later save starts on a
    // line of its own.
    m_model.AddEntry("/a");
    m_model.AddEntry("/b");
    EXPECT_TRUE(m_store.SaveList(m_dir.Path("two.m3u")));
    EXPECT_EQ(ReadBytes(m_dir.Path("two.m3u")), "/a\r\n/b\r\n");
}

TEST_F(PlaylistStore, SaveAndLoadGiveBackTheSameList)
{
    // Each entry can be lost in its own way: a repeated path by merging, the blanks around a name
    // by trimming, the byte E9 by a conversion to UTF-8, and the path of over 300 characters by a
    // line buffer of fixed size.
    const std::vector<std::string> entries{
        "/m/b.mp3", "/m/a.mp3", "/m/b.mp3", "/m/ blank.mp3 ", "/m/caf\xE9.mp3", "/m/" + std::string(300, 'l'),
    };
    for (const std::string &entry : entries)
        m_model.AddEntry(entry);
    ASSERT_TRUE(m_store.SaveList(m_dir.Path("round.m3u")));
    m_store.LoadList(m_dir.Path("round.m3u"));
    EXPECT_EQ(Entries(m_model), entries);
}

TEST_F(PlaylistStore, AddFilesWithOneFile)
{
    // The list file has not been loaded or saved before this, so AddFiles alone has to make its
    // folder and write it.
    m_dialogs.m_files = {"/music/one.mp3"};
    EXPECT_TRUE(m_store.AddFiles());
    EXPECT_EQ(Entries(m_model), std::vector<std::string>{"/music/one.mp3"});
    EXPECT_EQ(ReadBytes(m_listFile), "/music/one.mp3\r\n") << "the list file is rewritten, its folder made";

    ASSERT_EQ(m_dialogs.m_requests.size(), 1u);
    // Refers into the vector of requests, so it is valid only until another dialog is asked for.
    const FileDialogRequest &r = m_dialogs.m_requests[0];
    EXPECT_EQ(r.title, "Open Mp3 File");
    // Every kind of audio file at once first, then each kind on its own.
    EXPECT_EQ(r.fileTypeName, "Audio files (*.mp3 *.flac *.ogg *.oga *.opus *.wav *.aif *.aiff *.m4a *.mp4);;"
                              "MP3 files (*.mp3);;FLAC files (*.flac);;Ogg Vorbis files (*.ogg *.oga);;"
                              "Opus files (*.opus);;WAV files (*.wav);;AIFF files (*.aif *.aiff);;"
                              "AAC files (*.m4a *.mp4)");
    EXPECT_EQ(r.pattern, "*.mp3 *.flac *.ogg *.oga *.opus *.wav *.aif *.aiff *.m4a *.mp4");
    EXPECT_EQ(r.initialName, r.pattern) << "a pattern presets no name";
    EXPECT_EQ(r.defaultSuffix, "MP3");
}

TEST_F(PlaylistStore, AddFilesWithSeveralFilesKeepsTheDialogsOrderAndDuplicates)
{
    // The same path comes again from the dialog and must be added a second time. The dialog's
    // order c, a, b would also show any sorting.
    m_model.AddEntry("/music/b.mp3");
    m_dialogs.m_files = {"/music/c.mp3", "/music/a.mp3", "/music/b.mp3"};
    EXPECT_TRUE(m_store.AddFiles());
    const std::vector<std::string> expected{"/music/b.mp3", "/music/c.mp3", "/music/a.mp3", "/music/b.mp3"};
    EXPECT_EQ(Entries(m_model), expected);
    EXPECT_EQ(ReadBytes(m_listFile), "/music/b.mp3\r\n/music/c.mp3\r\n/music/a.mp3\r\n/music/b.mp3\r\n");
}

TEST_F(PlaylistStore, CancelledAddFilesAddsAndWritesNothing)
{
    m_model.AddEntry("/music/a.mp3");
    // No files were prepared, so the dialog counts as cancelled. The list file must not even be
    // created, although the model has an entry that could be saved.
    EXPECT_FALSE(m_store.AddFiles());
    EXPECT_EQ(m_model.GetCount(), 1);
    EXPECT_FALSE(fs::exists(m_listFile));
}

TEST_F(PlaylistStore, NamesThatAreNotUtf8SurviveAddSaveAndLoad)
{
    // FF never occurs in UTF-8, and E9 would need two continuation bytes but is followed by a
    // blank. The path therefore has to pass through as plain bytes.
    const std::string name = m_dir.Path("caf\xE9 \xFF.mp3");
    m_dialogs.m_files = {name};
    ASSERT_TRUE(m_store.AddFiles());
    // Empties the model so that the name compared below can only have come from the file.
    m_model.ResetList();
    m_store.LoadListFile();
    EXPECT_EQ(Entries(m_model), std::vector<std::string>{name});
}

// An old list file with lines the first version could not read back (long,
// exactly 80 characters, empty, comments) keeps every path through a rewrite.
TEST_F(PlaylistStore, ListFileKeepsEveryPathThroughARewrite)
{
    // The slash and 79 letters make exactly 80 characters; the next path has 151.
    const std::string eighty = "/" + std::string(79, 'e');
    const std::string longer = "/" + std::string(150, 'f');
    MakeFolders(m_dir.Path("data/kestrofon"));
    // The last line has no line end. The rewrite must supply it, or "/m/new.mp3" would run into
    // "/m/last.mp3". The header and the empty line are not entries and do not come back.
    WriteBytes(m_listFile, "#EXTM3U\r\n" + eighty + "\r\n\r\n" + longer + "\r\n/m/last.mp3");
    m_store.LoadListFile();
    m_dialogs.m_files = {"/m/new.mp3"};
    m_store.AddFiles();
    EXPECT_EQ(ReadBytes(m_listFile), eighty + "\r\n" + longer + "\r\n/m/last.mp3\r\n/m/new.mp3\r\n");
}

TEST_F(PlaylistStore, LoadPlaylistLoadsTheChosenFileButKeepsTheListFile)
{
    m_model.AddEntry("/m/kept.mp3");
    // Puts a known content into the list file, so that the check further down can tell whether
    // loading another playlist changed it.
    m_store.SaveListFile();
    WriteBytes(m_dir.Path("other.m3u"), "/m/x.mp3\r\n");

    EXPECT_FALSE(m_store.LoadPlaylist()) << "cancelled";
    EXPECT_EQ(Entries(m_model), std::vector<std::string>{"/m/kept.mp3"});

    m_dialogs.m_file = m_dir.Path("other.m3u");
    EXPECT_TRUE(m_store.LoadPlaylist());
    // The model now differs from the list file, which still holds "/m/kept.mp3": loading a
    // playlist does not save the list file by itself.
    EXPECT_EQ(Entries(m_model), std::vector<std::string>{"/m/x.mp3"});
    EXPECT_EQ(ReadBytes(m_listFile), "/m/kept.mp3\r\n");

    const FileDialogRequest &r = m_dialogs.m_requests.back();
    EXPECT_EQ(r.title, "Open M3U File");
    EXPECT_EQ(r.fileTypeName, "M3U files (*.m3u)");
    EXPECT_EQ(r.initialName, "*.m3u");
    EXPECT_EQ(r.defaultSuffix, "m3u");
}

TEST_F(PlaylistStore, SavePlaylistWritesTheChosenFile)
{
    m_model.AddEntry("/m/a.mp3");
    // The cancelled dialog must leave the scratch folder empty, so neither a playlist nor the list
    // file's folders may appear.
    EXPECT_FALSE(m_store.SavePlaylist()) << "cancelled";
    EXPECT_TRUE(fs::is_empty(m_dir.Path()));

    m_dialogs.m_file = m_dir.Path("Halvren.m3u");
    EXPECT_TRUE(m_store.SavePlaylist());
    EXPECT_EQ(ReadBytes(m_dir.Path("Halvren.m3u")), "/m/a.mp3\r\n");
    // Saving a playlist under a chosen name is separate from saving the list file, which is still
    // not there.
    EXPECT_FALSE(fs::exists(m_listFile));

    const FileDialogRequest &r = m_dialogs.m_requests.back();
    EXPECT_EQ(r.title, "Open M3U File");
    EXPECT_EQ(r.initialName, "Halvren.m3u");
    EXPECT_EQ(r.defaultSuffix, "m3u");
    EXPECT_TRUE(r.overwritePrompt);
}

TEST_F(PlaylistStore, FailedSaveKeepsTheOldFileAndTheList)
{
    // A plain file stands where the target path needs a folder, so the save cannot succeed, not
    // even for root.
    WriteBytes(m_dir.Path("file"), "keep");
    m_model.AddEntry("/m/a.mp3");
    m_dialogs.m_file = m_dir.Path("file/sub.m3u");
    EXPECT_TRUE(m_store.SavePlaylist()) << "the dialog was confirmed; the failure is silent";
    // The same path saved directly does report the failure. SavePlaylist tells only whether a file
    // was chosen, SaveList whether it was written.
    EXPECT_FALSE(m_store.SaveList(m_dir.Path("file/sub.m3u")));
    EXPECT_EQ(ReadBytes(m_dir.Path("file")), "keep");
    EXPECT_EQ(Entries(m_model), std::vector<std::string>{"/m/a.mp3"});
}

TEST(PlaylistStoreDefaults, ListFileLivesInTheDataFolder)
{
    ScratchDir dir{"kestrofon-playlist"};
    const char *saved = std::getenv("XDG_DATA_HOME");
    // Copied before the variable is changed, because setenv may invalidate the pointer from
    // getenv. Afterwards the pointer serves only to tell a variable that was set, perhaps to
    // nothing, from one that was not set.
    const std::string savedValue = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    // Worked out while the variable points to the scratch folder and compared only once the
    // environment is restored, so later tests see the old value.
    const std::string path = DefaultListFilePath();
    if (saved)
        ::setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(path, dir.Path("kestrofon/MP3List.m3u"));
}

// A list file that is there and cannot be read still holds the user's list:
// the next save moves it aside instead of writing over it, once, and the new
// file is an ordinary one.
TEST_F(PlaylistStore, AListFileThatCannotBeReadIsMovedAsideNotOverwritten)
{
    // One way to make the list file unreadable. The spoil function gets the path of a file whose
    // folder exists and has to create the file itself.
    struct Case {
        const char *name;
        std::function<void(const std::string &)> spoil;
        bool needsNonRoot;
    };
    const Case cases[] = {
        {"over the size limit",
         [](const std::string &path) {
             WriteBytes(path, "/music/kept.mp3\r\n");
             // One byte above the limit is the smallest size that is refused. The file is
             // extended, not written out, and still starts with the user's entry.
             fs::resize_file(path, static_cast<std::uintmax_t>(kMaxListFileBytes) + 1);
             ::chmod(path.c_str(), 0600);
         },
         false},
        {"mode 000",
         [](const std::string &path) {
             WriteBytes(path, "/music/kept.mp3\r\n");
             ::chmod(path.c_str(), 0);
         },
         true},
    };
    for (const Case &c : cases) {
        // File modes do not stop root, so the file with mode 000 would load and there would be
        // nothing to move aside.
        if (c.needsNonRoot && ::geteuid() == 0)
            continue; // root reads any file
        // Each case gets a folder of its own, so files moved aside in one case cannot shift the
        // numbering in the next.
        ScratchDir dir("kestrofon-playlist");
        const std::string listFile = dir.Path("data/kestrofon/MP3List.m3u");
        CPlaylistModel model;
        CFakeDialogs dialogs;
        CPlaylistStore store(model, dialogs, listFile);
        ASSERT_TRUE(MakeFolders(FolderOfListPath(listFile))) << c.name;
        c.spoil(listFile);
        // The size identifies the file after the move. It can be asked for even with mode 000,
        // when the content cannot be read.
        const auto size = fs::file_size(listFile);

        EXPECT_FALSE(store.LoadListFile()) << c.name;
        EXPECT_EQ(model.GetCount(), 0) << c.name;
        // Something already in the way of the first name.
        WriteBytes(listFile + ".unreadable", "older");

        dialogs.m_files = {"/music/new.mp3"};
        ::testing::internal::CaptureStderr();
        // The first save moves the unreadable file aside. Since ".unreadable" is taken, it goes to
        // ".unreadable.1", and the older file must keep its content.
        EXPECT_TRUE(store.AddFiles()) << c.name;
        dialogs.m_files = {"/music/newer.mp3"};
        // By now the list file is one the store wrote itself, so this save must neither move it
        // nor print anything. A second move would leave ".unreadable.2".
        EXPECT_TRUE(store.AddFiles()) << c.name;
        const std::string told = ::testing::internal::GetCapturedStderr();

        EXPECT_EQ(ReadBytes(listFile), "/music/new.mp3\r\n/music/newer.mp3\r\n") << c.name;
        EXPECT_EQ(fs::file_size(listFile + ".unreadable.1"), size) << c.name;
        EXPECT_EQ(ReadBytes(listFile + ".unreadable"), "older") << c.name;
        EXPECT_FALSE(fs::exists(listFile + ".unreadable.2")) << c.name;
        EXPECT_NE(told.find(listFile + ".unreadable.1"), std::string::npos) << c.name << ": " << told;
        // The first line end is also the last character, so exactly one line was printed over both
        // saves.
        EXPECT_EQ(told.find('\n'), told.size() - 1) << c.name << ": told once, " << told;

        struct stat st = {};
        ASSERT_EQ(::stat(listFile.c_str(), &st), 0);
        // The mask can be read only by setting it, so it is put back at once. With a mask of 022
        // the new file must have mode 0644, with 077 it must have 0600; the mode of the spoiled
        // file is not carried over.
        const mode_t mask = ::umask(022);
        ::umask(mask);
        EXPECT_EQ(st.st_mode & 07777, 0644 & ~mask) << c.name;
    }
}

namespace
{
// A list file that cannot be written (its folder is a file here; a full disk or a read-only folder alike) is
// not taken for saved; no entry with a NUL byte gets into the list at all.
TEST(PlaylistStoreFaults, AFailedSaveFailsAndANulEntryIsNeverStored)
{
    ScratchDir dir("kestrofon-playlist-save");
    // With a file named "data" in the way, the folders of the list file cannot be made.
    WriteBytes(dir.Path("data"), "a file where the folder should be");
    CPlaylistModel model;
    CFakeDialogs dialogs;
    CPlaylistStore store{model, dialogs, dir.Path("data/kestrofon/MP3List.m3u")};
    // The length is given because a plain C string would end at the NUL: 9 characters, the NUL and
    // ".txt" make 14. Cut short, it would be an ordinary path and would be accepted.
    EXPECT_EQ(model.AddEntry(std::string("/m/ok.mp3\0.txt", 14)), -1);
    EXPECT_EQ(model.InsertEntry(0, std::string(1, '\0')), -1);
    EXPECT_EQ(model.GetCount(), 0);
    model.AddEntry("/m/a.mp3");
    EXPECT_FALSE(store.SaveListFile());
}
} // namespace

// Two players on one list file: the first keeps it, the second's saves leave it alone (the last save would
// otherwise throw the first's entries away), and the next player after the first has gone keeps it again.
TEST_F(PlaylistStore, OnePlayerAtATimeKeepsTheListFile)
{
    // Loading claims the list file for m_store, so it has to happen before the second store is
    // created and loads.
    ASSERT_TRUE(m_store.LoadListFile());
    m_dialogs.m_files = {"/music/first.mp3"};
    ASSERT_TRUE(m_store.AddFiles());

    {
        CPlaylistModel model;
        CFakeDialogs dialogs;
        // The second store can still read the list file; only its saves are held back. AddFiles
        // returns true because files were chosen and added to the model, while SaveListFile
        // reports that nothing was written.
        CPlaylistStore second{model, dialogs, m_listFile};
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(second.LoadListFile());
        EXPECT_EQ(Entries(model), std::vector<std::string>{"/music/first.mp3"});
        dialogs.m_files = {"/music/second.mp3"};
        EXPECT_TRUE(second.AddFiles());
        EXPECT_FALSE(second.SaveListFile());
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(second.ListFileKeptElsewhere());
        EXPECT_NE(told.find("another player keeps the list file"), std::string::npos) << told;
        // Both the save inside AddFiles and the direct one were refused, yet only one line may be
        // printed.
        EXPECT_EQ(told.find('\n'), told.size() - 1) << "told once: " << told;
    }
    m_dialogs.m_files = {"/music/third.mp3"};
    ASSERT_TRUE(m_store.AddFiles());
    // "/music/second.mp3" is missing because it never got beyond the second player's model.
    EXPECT_EQ(ReadBytes(m_listFile), "/music/first.mp3\r\n/music/third.mp3\r\n");
    EXPECT_FALSE(m_store.ListFileKeptElsewhere());
}

TEST(PlaylistStoreLock, TheNextPlayerKeepsTheListFileOnceTheFirstHasGone)
{
    ScratchDir dir("kestrofon-playlist-lock");
    const std::string listFile = dir.Path("MP3List.m3u");
    CPlaylistModel model;
    CFakeDialogs dialogs;
    {
        // The inner block destroys this store, which gives up its claim on the list file. The
        // model lies outside it and serves both stores in turn.
        CPlaylistStore first{model, dialogs, listFile};
        first.LoadListFile();
    }
    CPlaylistStore next{model, dialogs, listFile};
    next.LoadListFile();
    model.AddEntry("/music/a.mp3");
    EXPECT_TRUE(next.SaveListFile());
    EXPECT_FALSE(next.ListFileKeptElsewhere());
}

// The second player takes the list file over once the first has gone: the changes it held back are saved
// then, and with none held back the file stays as the first left it. A save after the first has gone is
// simply a save.
TEST(PlaylistStoreLock, TheSecondPlayerTakesTheListFileOverOnceTheFirstHasGone)
{
    ScratchDir dir("kestrofon-playlist-lock");
    const std::string listFile = dir.Path("MP3List.m3u");
    CFakeDialogs dialogs;
    struct SCase {
        const char *name;
        bool changed; // while the first kept the list file
        std::string then;
    };
    // In the first case the takeover writes the second player's list, "/m/first.mp3" and
    // "/m/second.mp3", over what the first saved last. In the other case nothing is waiting, so
    // the file keeps the "/m/late.mp3" from the first.
    for (const SCase &c : {SCase{"changes held back", true, "/m/first.mp3\r\n/m/second.mp3\r\n"},
                           SCase{"nothing held back", false, "/m/first.mp3\r\n/m/late.mp3\r\n"}}) {
        WriteBytes(listFile, "/m/first.mp3\r\n");
        CPlaylistModel secondModel;
        // Created before the first store but loaded after it. The claim is made by loading, so the
        // first store still gets the list file.
        CPlaylistStore second{secondModel, dialogs, listFile};
        {
            CPlaylistModel firstModel;
            CPlaylistStore first{firstModel, dialogs, listFile};
            ASSERT_TRUE(first.LoadListFile());
            ::testing::internal::CaptureStderr();
            second.LoadListFile();
            if (c.changed) {
                secondModel.AddEntry("/m/second.mp3");
                EXPECT_FALSE(second.SaveListFile()) << c.name;
            }
            EXPECT_FALSE(second.TakeOverListFile()) << c.name << ": the first still keeps it";
            ::testing::internal::GetCapturedStderr();
            // Added after the second player has loaded, so its model does not know this entry.
            // That makes it visible in the file whose list was written last.
            firstModel.AddEntry("/m/late.mp3");
            ASSERT_TRUE(first.SaveListFile());
        }
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(second.TakeOverListFile()) << c.name;
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(second.ListFileKeptElsewhere()) << c.name;
        EXPECT_EQ(ReadBytes(listFile), c.then) << c.name;
        EXPECT_NE(told.find("this one keeps it now"), std::string::npos) << c.name << ": " << told;
        // After the takeover the second store saves like any other, with no player left to hold it
        // back.
        secondModel.AddEntry("/m/after.mp3");
        EXPECT_TRUE(second.SaveListFile()) << c.name;
    }

    // No look in between: the first save after the first player has gone takes the list file.
    CPlaylistModel model;
    // Loads while another store keeps the list file, so it starts without the claim.
    // TakeOverListFile is not called here; SaveListFile has to obtain the claim by itself.
    CPlaylistStore next{model, dialogs, listFile};
    {
        CPlaylistModel firstModel;
        CPlaylistStore first{firstModel, dialogs, listFile};
        first.LoadListFile();
        ::testing::internal::CaptureStderr();
        next.LoadListFile();
        ::testing::internal::GetCapturedStderr();
    }
    model.AddEntry("/m/x.mp3");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(next.SaveListFile());
    ::testing::internal::GetCapturedStderr();
    // The first two entries come from the last save of the loop above, so this expectation changes
    // if its cases or their order change.
    EXPECT_EQ(ReadBytes(listFile), "/m/first.mp3\r\n/m/after.mp3\r\n/m/x.mp3\r\n");
}

// The player that keeps the list file removes what a save killed half-way left beside it.
TEST_F(PlaylistStore, LoadingRemovesATemporaryFileAKilledSaveLeft)
{
    MakeFolders(FolderOfListPath(m_listFile));
    // The child exits at once and is waited for, which yields a process number that no longer
    // belongs to a running process. The number becomes part of the temporary file's name, as if
    // that process had been saving.
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string temp = m_dir.Path("data/kestrofon/.MP3List.m3u.tmp-" + std::to_string(gone) + "-1-99");
    WriteBytes(temp, "/m/half");
    // The load has to clear the leftover by itself, since no save follows. The list file does not
    // exist yet, and that must not prevent it.
    ASSERT_TRUE(m_store.LoadListFile());
    EXPECT_FALSE(fs::exists(temp));
}

// A home the user cannot write to: the save says that the list file's folder could not be made and why, not
// that some file is missing. Root writes anywhere, so a run as root saves as "nobody" in a child process.
TEST(PlaylistStoreFaults, AFolderThatCannotBeMadeIsSaidAsSuch)
{
    ScratchDir dir("kestrofon-playlist-home");
    const std::string home = dir.Path("home");
    // Made while the scratch folder is still writable. The scratch folder then gets mode 0755 so
    // that another user can reach "home", and "home" gets 0555, which allows entering but not
    // creating anything.
    ASSERT_TRUE(fs::create_directory(home));
    ::chmod(dir.Path().c_str(), 0755);
    ::chmod(home.c_str(), 0555);
    // The child has its own copy of the memory, so the reason it gets from the store must come
    // back through a pipe. The exit status tells whether the save claimed success.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group has to go first: once the user has changed, the process may no longer change
        // its group.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        CPlaylistModel model;
        CFakeDialogs dialogs;
        // With no data folder given, the path is built from the home folder and lies below its
        // ".local", the folder that the message names.
        CPlaylistStore store{model, dialogs, ListFilePathFor(nullptr, home.c_str())};
        model.AddEntry("/m/a.mp3");
        // The reason is asked for right after the save it belongs to. The child must leave through
        // _exit, or it would return into the test runner and go on with the parent's tests.
        const bool saved = store.SaveListFile();
        const std::string why = store.WhyListFileNotSaved();
        (void)!::write(pipeFds[1], why.data(), why.size());
        ::_exit(saved ? 1 : 0);
    }
    ::close(pipeFds[1]);
    std::string why;
    char buffer[256];
    // Reads until the end of the pipe, which comes only when every write end is closed, hence the
    // close before it. Reading before waitpid also keeps the child from blocking on a full pipe.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        why.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status has a meaning only if the child ended normally and was not killed by a
    // signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save claimed success, 2: could not drop root";
    // "home" exists, so ".local" is the first folder on the way to the list file that has to be
    // made, and the message names that one and not the list file.
    EXPECT_EQ(why, "the folder " + home + "/.local could not be made: Permission denied");
}
