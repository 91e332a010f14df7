#include "settings/Settings.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{
// The first free "<path><suffix>" or "<path><suffix>.N" the file at path is renamed to; empty when none.
QString MoveAside(const QString &path, const QString &suffix)
{
    const QByteArray from = QFile::encodeName(path);
    for (int n = 0; n < 1000; ++n) {
        const QString candidate = n == 0 ? path + suffix : path + suffix + QLatin1Char('.') + QString::number(n);
        const QByteArray to = QFile::encodeName(candidate);
        struct stat st = {};
        if (::lstat(to.constData(), &st) == 0 || errno != ENOENT)
            continue;
        return ::rename(from.constData(), to.constData()) == 0 ? candidate : QString();
    }
    errno = EEXIST;
    return {};
}

const char *KindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "not a regular file";
}
} // namespace

QString UsableSettingsFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st = {};
    // Whatever stat cannot see, QSettings cannot open either: it reads nothing and waits for nothing.
    if (path.isEmpty() || ::stat(name.constData(), &st) != 0 || S_ISREG(st.st_mode))
        return path;
    const QString aside = MoveAside(path, QStringLiteral(".unreadable"));
    if (!aside.isEmpty()) {
        std::fprintf(stderr, "kestrofon: the settings file %s is %s; it is kept as %s and the settings start afresh\n",
                     name.constData(), KindOf(st.st_mode), QFile::encodeName(aside).constData());
        return path;
    }
    const int error = errno;
    static QTemporaryDir scratch; // for the rest of the run, removed at its end
    static QString said;          // each start looks more than once: said once
    if (said != path)
        std::fprintf(stderr,
                     "kestrofon: the settings file %s is %s and cannot be moved aside (%s); the settings of this run "
                     "are not kept\n",
                     name.constData(), KindOf(st.st_mode), std::strerror(error));
    said = path;
    return scratch.isValid() ? scratch.filePath(QStringLiteral("kestrofon.conf")) : QString();
}

QString DefaultSettingsPath()
{
    return UsableSettingsFile(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                              QStringLiteral("/kestrofon/kestrofon.conf"));
}
