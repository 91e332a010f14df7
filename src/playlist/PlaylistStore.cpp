#include "playlist/PlaylistStore.h"

#include "playlist/ListFile.h"
#include "playlist/ListFormat.h"
#include "playlist/PlaylistModel.h"

#include <cerrno>
#include <cstdio>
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

void CPlaylistStore::TakeListFileLock()
{
    if (m_lockTried)
        return;
    m_lockTried = true;
    const std::string lockPath = m_listFilePath + ".lock";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return; // a folder where nothing can be made: saving fails there anyway and says so
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_lockFd = fd;
        return;
    }
    const int error = errno;
    ::close(fd);
    if (error != EWOULDBLOCK)
        return; // a file system without locks: behave as one player would
    m_keptElsewhere = true;
    std::fprintf(stderr,
                 "kestrofon: another player keeps the list file %s; the changes made in this one are not saved to "
                 "it\n",
                 m_listFilePath.c_str());
}

bool CPlaylistStore::LoadList(const std::string &path)
{
    m_model.ResetList();
    try {
        std::string content;
        const bool ok = ReadListFile(path, content);
        // Whatever was read before a failure still counts.
        ListFileEntries entries = ParseListFile(std::move(content), FolderOfListPath(path));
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
    struct stat st = {};
    const bool existed = ::lstat(m_listFilePath.c_str(), &st) == 0;
    const bool ok = LoadList(m_listFilePath);
    m_listFileUnreadable = existed && !ok;
    return ok;
}

bool CPlaylistStore::SaveListFile()
{
    MakeFolders(FolderOfListPath(m_listFilePath));
    TakeListFileLock();
    if (ListFileKeptElsewhere())
        return false;
    const bool fresh = m_listFileUnreadable;
    if (fresh) {
        // The list the user had is in that file: keep it where they can find it.
        const std::string aside = MoveFileAside(m_listFilePath, ".unreadable");
        if (aside.empty()) {
            std::fprintf(stderr, "kestrofon: %s could not be read and cannot be moved aside; the list is not saved\n",
                         m_listFilePath.c_str());
            return false;
        }
        std::fprintf(stderr, "kestrofon: %s could not be read; it is kept as %s and a new list is saved\n",
                     m_listFilePath.c_str(), aside.c_str());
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
    LoadList(*path);
    return true;
}

bool CPlaylistStore::SavePlaylist()
{
    const std::optional<std::string> path = m_dialogs.ChooseSaveFile(SavePlaylistRequest());
    if (!path)
        return false;
    SaveList(*path);
    return true;
}

FileDialogRequest CPlaylistStore::AddFilesRequest()
{
    return {"Open Mp3 File", "MP3 files (*.mp3)", "*.mp3", "*.mp3", "MP3", true};
}

FileDialogRequest CPlaylistStore::LoadPlaylistRequest()
{
    return {"Open M3U File", "M3U files (*.m3u)", "*.m3u", "*.m3u", "m3u", true};
}

FileDialogRequest CPlaylistStore::SavePlaylistRequest()
{
    return {"Open M3U File", "M3U files (*.m3u)", "*.m3u", "Halvren.m3u", "m3u", true};
}
