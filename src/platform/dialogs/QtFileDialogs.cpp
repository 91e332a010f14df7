/*
 * Shows Qt's file dialogs and hands back the chosen paths as bytes. The public Choose functions
 * all go through Run, which sets up one modal dialog for the wanted kind and returns an empty list
 * on cancel; the single-path functions turn that into nullopt. PathBytes recovers names that
 * QString cannot hold, both when an open dialog checks its selection and when Run collects the
 * result.
 */
#include "platform/dialogs/QtFileDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace
{

// An open dialog that also accepts names which exist only as bytes the
// locale cannot decode. Qt's own check looks for the decoded name, finds
// nothing and refuses the file.
class CByteNameFileDialog : public QFileDialog
{
  public:
    using QFileDialog::QFileDialog;

    // QDialog::accept closes the dialog without QFileDialog's own checks, so it is called only
    // once every chosen name is proven to exist. Save dialogs take the normal route and so keep
    // their overwrite question.
    void accept() override
    {
        if (acceptMode() == QFileDialog::AcceptOpen && AllExistAsBytesOnly()) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }

  private:
    // True when some chosen name exists only under its recovered bytes, and
    // every chosen name is an existing file.
    bool AllExistAsBytesOnly() const
    {
        bool recovered = false;
        const QStringList paths = selectedFiles();
        for (const QString &path : paths) {
            const std::string bytes = CQtFileDialogs::PathBytes(path);
            struct stat st = {};
            // For a missing name PathBytes falls back to the plain encoding, so stat fails here
            // and the whole selection is left to Qt's check. Folders are left to Qt as well.
            if (::stat(bytes.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
                return false;
            // Bytes that differ from the plain encoding show that the name was found by the folder
            // search. Without one such name Qt's own check is good enough.
            recovered = recovered || bytes != QFile::encodeName(path).toStdString();
        }
        return recovered;
    }
};

} // namespace

CQtFileDialogs::CQtFileDialogs(QWidget *parent) : m_parent(parent) {}

std::vector<std::string> CQtFileDialogs::ChooseOpenFiles(const FileDialogRequest &request)
{
    return Run(request, Kind::OpenMany);
}

std::optional<std::string> CQtFileDialogs::ChooseOpenFile(const FileDialogRequest &request)
{
    std::vector<std::string> paths = Run(request, Kind::OpenOne);
    if (paths.empty())
        return std::nullopt;
    return std::move(paths.front());
}

std::optional<std::string> CQtFileDialogs::ChooseSaveFile(const FileDialogRequest &request)
{
    std::vector<std::string> paths = Run(request, Kind::Save);
    if (paths.empty())
        return std::nullopt;
    return std::move(paths.front());
}

std::optional<std::string> CQtFileDialogs::ChooseFolder(const FileDialogRequest &request)
{
    std::vector<std::string> paths = Run(request, Kind::Folder);
    if (paths.empty())
        return std::nullopt;
    return std::move(paths.front());
}

QString CQtFileDialogs::StartFolder()
{
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty() && QDir(music).exists())
        return music;
    return QDir::homePath();
}

std::string CQtFileDialogs::PathBytes(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st = {};
    // lstat does not follow links, so a link whose target is gone still counts as an existing
    // name.
    if (::lstat(encoded.constData(), &st) == 0)
        return encoded.toStdString();

    // Find the one name in the folder that decodes to the chosen name.
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return encoded.toStdString();
    const QString name = path.mid(slash + 1);
    // For "/x" the part before the slash is empty, so the root folder is named outright.
    const QByteArray folder = QFile::encodeName(slash == 0 ? QStringLiteral("/") : path.left(slash));
    const auto closeDir = [](DIR *d) { ::closedir(d); };
    // The directory is closed on every return below.
    std::unique_ptr<DIR, decltype(closeDir)> dir(::opendir(folder.constData()), closeDir);
    if (!dir)
        return encoded.toStdString();
    std::string match;
    int matches = 0;
    while (const dirent *entry = ::readdir(dir.get())) {
        // The lost bytes cannot be rebuilt from the chosen name, so each entry is decoded the same
        // way and the results are compared.
        if (QFile::decodeName(entry->d_name) == name) {
            match = entry->d_name;
            ++matches;
        }
    }
    // Different byte names can decode to the same text. With two matches the right one is unknown,
    // so none is picked.
    if (matches != 1)
        return encoded.toStdString();
    std::string bytes = folder.toStdString();
    // The root folder already ends in a slash; "/music" needs one added before the name.
    if (bytes.empty() || bytes.back() != '/')
        bytes.push_back('/');
    return bytes + match;
}

std::vector<std::string> CQtFileDialogs::Run(const FileDialogRequest &request, Kind kind)
{
    CByteNameFileDialog dialog(m_parent, QString::fromStdString(request.title), StartFolder());
    QString filter = QString::fromStdString(request.fileTypeName);
    // A type name without a bracket gets the pattern added: "MP3 files" and "*.mp3" become "MP3
    // files (*.mp3)". One that has a bracket is used as it stands.
    if (!filter.contains(u'('))
        filter += QStringLiteral(" (%1)").arg(QString::fromStdString(request.pattern));
    if (kind != Kind::Folder)
        dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultSuffix));
    // Qt's option is the negative one, hence the inversion.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    switch (kind) {
    case Kind::OpenMany:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    case Kind::OpenOne:
        // A typed name need not exist: loading it creates it empty.
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::AnyFile);
        break;
    case Kind::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        break;
    case Kind::Folder:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        break;
    }
    // "*.mp3" as a preset name only repeats the file type's pattern.
    const QString initialName = QString::fromStdString(request.initialName);
    if (!initialName.isEmpty() && !initialName.contains(u'*') && !initialName.contains(u'?'))
        dialog.selectFile(initialName);

    if (dialog.exec() != QDialog::Accepted)
        return {};
    std::vector<std::string> paths;
    for (const QString &path : dialog.selectedFiles()) {
        // A save never goes to another file than the one Qt asked about.
        paths.push_back(kind == Kind::Save ? QFile::encodeName(path).toStdString() : PathBytes(path));
    }
    return paths;
}
