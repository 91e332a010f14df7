#include "playlist/PlaylistStore.h"

#include "playlist/ListFile.h"
#include "playlist/ListFormat.h"
#include "playlist/PlaylistModel.h"

#include <new>

CPlaylistStore::CPlaylistStore(CPlaylistModel &model, IFileDialogs &dialogs, std::string listFilePath)
    : m_model(model), m_dialogs(dialogs), m_listFilePath(std::move(listFilePath))
{
}

bool CPlaylistStore::LoadList(const std::string &path)
{
    m_model.ResetList();
    try {
        std::string content;
        const bool ok = ReadListFile(path, content);
        // Whatever was read before a failure still counts.
        m_model.AddEntries(ParseListFile(std::move(content), FolderOfListPath(path)));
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
    return LoadList(m_listFilePath);
}

bool CPlaylistStore::SaveListFile()
{
    MakeFolders(FolderOfListPath(m_listFilePath));
    return SaveList(m_listFilePath);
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
