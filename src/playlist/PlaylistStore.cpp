#include "playlist/PlaylistStore.h"

#include "playlist/ListFile.h"
#include "playlist/ListFormat.h"
#include "playlist/PlaylistModel.h"

CPlaylistStore::CPlaylistStore(CPlaylistModel &model, IFileDialogs &dialogs, std::string listFilePath)
    : m_model(model), m_dialogs(dialogs), m_listFilePath(std::move(listFilePath))
{
}

bool CPlaylistStore::LoadList(const std::string &path)
{
    m_model.ResetList();
    std::string content;
    const bool ok = ReadListFile(path, content);
    // Whatever was read before a failure still counts.
    m_model.AddEntries(ParseListFile(std::move(content), FolderOfListPath(path)));
    return ok;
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
