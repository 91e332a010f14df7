#pragma once

#include "platform/dialogs/FileDialogs.h"

#include <QPointer>
#include <QWidget>

// The file dialogs as Qt file dialogs, opening in the user's music folder
// (else the home folder); the platform's own dialogs where Qt has them.
// Window thread only; each call blocks in the dialog's own event loop until
// the user closes it.
//
// Qt carries names as QString, which cannot hold bytes that are not valid in
// the locale's encoding. The open dialogs map a chosen name back to the real
// bytes in its folder (PathBytes); the save dialog does not, so that it never
// replaces a file other than the one it asked about. Qt's own dialog does not
// list such names at all; they reach the playlist through playlist files.
class CQtFileDialogs : public IFileDialogs
{
  public:
    // parent: the window the dialogs are modal to; may be null, and may be
    // destroyed before this object (it is watched, not owned).
    explicit CQtFileDialogs(QWidget *parent = nullptr);

    void SetParent(QWidget *parent) { m_parent = parent; }

    std::vector<std::string> ChooseOpenFiles(const FileDialogRequest &request) override;
    std::optional<std::string> ChooseOpenFile(const FileDialogRequest &request) override;
    std::optional<std::string> ChooseSaveFile(const FileDialogRequest &request) override;
    std::optional<std::string> ChooseFolder(const FileDialogRequest &request) override;

    // The folder the dialogs start in: the music folder when it exists, else home.
    static QString StartFolder();
    // A chosen path as the system's bytes. Names that are not valid in the
    // locale's encoding do not survive a trip through QString, so when the
    // encoded path does not exist the real name is looked up in its folder.
    static std::string PathBytes(const QString &path);

  private:
    enum class Kind { OpenMany, OpenOne, Save, Folder };
    std::vector<std::string> Run(const FileDialogRequest &request, Kind kind);

    QPointer<QWidget> m_parent;
};
