/*
 * Moves the playlist between the model and its files, and guards the list file with an flock so
 * that two running players do not overwrite each other's entries. LoadListFile and SaveListFile
 * wrap the plain LoadList and SaveList with the folder, the lock and the handling of an unreadable
 * file. Flags set by a load or a refused save steer the saves that follow: whether another store
 * holds the lock, whether changes wait to be written, and whether the old file must first be moved
 * aside. The dialog commands ask for a path before they touch the list or a file.
 */
#include "playlist/PlaylistStore.h"

#include "platform/media/AudioFileTypes.h"
#include "playlist/ListFile.h"
#include "playlist/ListFormat.h"
#include "playlist/PlaylistModel.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

CPlaylistStore::CPlaylistStore(CPlaylistModel &model, IFileDialogs &dialogs, std::string listFilePath)
    : m_model(model), m_dialogs(dialogs), m_listFilePath(std::move(listFilePath))
{
}

CPlaylistStore::~CPlaylistStore()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd); // lets the lock go
}

int CPlaylistStore::TryLock()
{
    const std::string lockPath = m_listFilePath + ".lock";
    // O_CLOEXEC keeps the descriptor, and the lock that lives with it, from passing to a program
    // this one starts; O_NOFOLLOW makes the open fail on a symbolic link.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return -1; // a folder where nothing can be made: saving fails there anyway and says so
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_lockFd = fd;
        return 1;
    }
    // Taken before close, which may set errno itself.
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? 0 : -1; // else a file system without locks: behave as one player would
}

void CPlaylistStore::TakeListFileLock()
{
    // Runs once per store, from the first load or save; later attempts go through RetakeLock. A
    // result of -1 leaves m_keptElsewhere false, so saves then go ahead without a lock.
    if (m_lockTried)
        return;
    m_lockTried = true;
    if (TryLock() != 0)
        return;
    m_keptElsewhere = true;
    std::fprintf(stderr,
                 "kestrofon: another player keeps the list file %s; the changes made in this one are not saved to "
                 "it\n",
                 m_listFilePath.c_str());
}

bool CPlaylistStore::RetakeLock()
{
    if (!m_keptElsewhere)
        return true;
    // Keeps the caller's errno, so a lock that is still held does not leave EWOULDBLOCK behind as
    // the apparent reason of a failed save.
    const int errorBefore = errno;
    const int taken = TryLock();
    errno = errorBefore;
    if (taken == 0)
        return false;
    m_keptElsewhere = false;
    m_heldBack = false; // the save that follows writes the whole list
    // Only once the lock is no longer held elsewhere: until then a temporary file may belong to a
    // save the other player is making.
    RemoveStaleTempFiles(m_listFilePath);
    std::fprintf(stderr, "kestrofon: the other player has let the list file %s go; this one keeps it now\n",
                 m_listFilePath.c_str());
    return true;
}

bool CPlaylistStore::TakeOverListFile()
{
    // Copied first, because RetakeLock clears the flag when it succeeds.
    const bool heldBack = m_heldBack;
    if (!RetakeLock())
        return false;
    if (heldBack)
        SaveListFile();
    return true;
}

bool CPlaylistStore::LoadList(const std::string &path)
{
    m_model.ResetList();
    try {
        std::string content;
        const bool ok = ReadListFile(path, content);
        // Whatever was read before a failure still counts.
        ListFileEntries entries = ParseListFile(std::move(content), FolderOfListPath(path));
        // Must come before the move below, which gives the entries away.
        ReportRefusedLines(path, entries.refused);
        m_model.AddEntries(std::move(entries));
        return ok;
    } catch (const std::bad_alloc &) {
        // A file far too large for memory (a video chosen by mistake) is no playlist.
        m_model.ResetList();
        return false;
    }
}

bool CPlaylistStore::SaveList(const std::string &path)
{
    return WriteFileAtomically(path, FormatListFile(m_model.GetEntries()));
}

bool CPlaylistStore::LoadListFile()
{
    MakeFolders(FolderOfListPath(m_listFilePath));
    TakeListFileLock();
    if (!m_keptElsewhere)
        RemoveStaleTempFiles(m_listFilePath);
    struct stat st = {};
    // Looked at before LoadList, which creates a missing file; afterwards a file that was never
    // there could not be told from one that exists but cannot be read. lstat also counts a
    // symbolic link whose target is gone as existing.
    const bool existed = ::lstat(m_listFilePath.c_str(), &st) == 0;
    const bool ok = LoadList(m_listFilePath);
    m_listFileUnreadable = existed && !ok;
    return ok;
}

bool CPlaylistStore::SaveListFile()
{
    m_notSaved.clear();
    std::string notMade;
    if (!MakeFolders(FolderOfListPath(m_listFilePath), &notMade)) {
        // Said as such: the write that would follow fails for want of the folder, which tells nothing.
        const int error = errno;
        // Building the text may change errno, hence the copy that is put back for the caller.
        m_notSaved = "the folder " + notMade + " could not be made: " + std::strerror(error);
        errno = error;
        return false;
    }
    // Does nothing after LoadListFile; it matters for a store that saves without having loaded.
    TakeListFileLock();
    if (!RetakeLock()) {
        // Remembered so that TakeOverListFile knows there are changes to write once the lock is
        // free.
        m_heldBack = true;
        return false;
    }
    const bool fresh = m_listFileUnreadable;
    if (fresh) {
        // The list the user had is in that file: keep it where they can find it.
        const std::string aside = MoveFileAside(m_listFilePath, ".unreadable");
        if (aside.empty()) {
            std::fprintf(stderr, "kestrofon: %s could not be read and cannot be moved aside; the list is not saved\n",
                         m_listFilePath.c_str());
            // The flag stays set, so the next save tries to move the file again before writing
            // anything.
            return false;
        }
        std::fprintf(stderr, "kestrofon: %s could not be read; it is kept as %s and a new list is saved\n",
                     m_listFilePath.c_str(), aside.c_str());
        // Cleared once the old file is out of the way, or the next save would move the new list
        // aside too.
        m_listFileUnreadable = false;
    }
    const bool ok = SaveList(m_listFilePath);
    if (ok && fresh)
        SetOrdinaryMode(m_listFilePath);
    return ok;
}

bool CPlaylistStore::AddFiles()
{
    const std::vector<std::string> paths = m_dialogs.ChooseOpenFiles(AddFilesRequest());
    if (paths.empty())
        return false;
    for (const std::string &path : paths)
        m_model.AddEntry(path);
    SaveListFile();
    return true;
}

bool CPlaylistStore::LoadPlaylist()
{
    const std::optional<std::string> path = m_dialogs.ChooseOpenFile(LoadPlaylistRequest());
    if (!path)
        return false;
    // The result is dropped: true tells only that a file was chosen, even when reading it failed
    // and the list is now empty.
    LoadList(*path);
    return true;
}

bool CPlaylistStore::SavePlaylist()
{
    const std::optional<std::string> path = m_dialogs.ChooseSaveFile(SavePlaylistRequest());
    if (!path)
        return false;
    // Goes straight to SaveList, so neither the list file's lock nor its flags play a part.
    SaveList(*path);
    return true;
}

FileDialogRequest CPlaylistStore::AddFilesRequest()
{
    // Every kind of audio file at once, then each kind alone.
    std::string filters;
    // Joins the filters with ";;" between them, none before the first: "A" and "B" give "A;;B".
    for (const std::string &filter : AudioFileFilters())
        filters += (filters.empty() ? "" : ";;") + filter;
    const std::string patterns = AudioFilePatterns();
    return {"Open Mp3 File", filters, patterns, patterns, "MP3", true};
}

FileDialogRequest CPlaylistStore::LoadPlaylistRequest()
{
    return {"Open M3U File", "M3U files (*.m3u)", "*.m3u", "*.m3u", "m3u", true};
}

FileDialogRequest CPlaylistStore::SavePlaylistRequest()
{
    return {"Open M3U File", "M3U files (*.m3u)", "*.m3u", "Halvren.m3u", "m3u", true};
}
