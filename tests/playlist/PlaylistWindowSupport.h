#pragma once
// A playlist window on its own, with file dialogs that answer what the test
// says, and a helper that acts on the next modal window (a message box, the
// About box) from inside its event loop.

#include "playlist/PlaylistDlg.h"
#include "support/ScratchDir.h"

#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CAnswerDialogs : public IFileDialogs
{
  public:
    std::vector<std::string> ChooseOpenFiles(const FileDialogRequest &request) override
    {
        m_titles.push_back(request.title);
        return m_files;
    }
    std::optional<std::string> ChooseOpenFile(const FileDialogRequest &request) override
    {
        m_titles.push_back(request.title);
        return m_open;
    }
    std::optional<std::string> ChooseSaveFile(const FileDialogRequest &request) override
    {
        m_titles.push_back(request.title);
        return m_save;
    }
    std::optional<std::string> ChooseFolder(const FileDialogRequest &request) override
    {
        m_titles.push_back(request.title);
        return m_folder;
    }
    std::vector<std::string> m_files;
    std::optional<std::string> m_folder;
    std::optional<std::string> m_open;
    std::optional<std::string> m_save;
    std::vector<std::string> m_titles;
};

// Runs act on the next modal window once it shows, from inside its own loop;
// act must close it. Returns at once.
inline void WhenModal(std::function<void(QWidget *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start();
}

struct SPlaylistWindow {
    SPlaylistWindow() : m_dlg(std::make_unique<CPlaylistDlg>(nullptr, nullptr, m_dialogs, m_dir.Path("data/MP3List.m3u"))) {}

    CPlaylistModel &List() { return m_dlg->Model(); }
    void SetEntries(const std::vector<std::string> &paths)
    {
        List().ResetList();
        for (const std::string &p : paths)
            List().AddEntry(p);
    }
    std::vector<std::string> Entries()
    {
        std::vector<std::string> entries;
        for (int i = 0; i < List().GetCount(); ++i)
            entries.push_back(List().GetEntryText(i));
        return entries;
    }
    std::vector<int> Selected()
    {
        std::vector<int> selected;
        for (int i = 0; i < List().GetCount(); ++i)
            if (List().IsSelected(i))
                selected.push_back(i);
        return selected;
    }
    std::string ListFile() { return ReadBytes(m_dlg->Store().GetListFilePath()); }

    ScratchDir m_dir{"kestrofon-playlist-window"};
    CAnswerDialogs m_dialogs;
    std::unique_ptr<CPlaylistDlg> m_dlg;
};
