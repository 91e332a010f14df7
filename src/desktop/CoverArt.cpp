#include "desktop/CoverArt.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <QStandardPaths>

#include <string_view>
#include <unistd.h>

namespace
{
// The kind by the picture's own first bytes: a tag's MIME type is often wrong or missing.
const char *Extension(std::string_view bytes)
{
    const auto starts = [&](std::string_view magic, std::size_t at = 0) {
        return bytes.size() >= at + magic.size() && bytes.substr(at, magic.size()) == magic;
    };
    if (starts("\x89PNG\r\n\x1a\n"))
        return "png";
    if (starts("\xff\xd8\xff"))
        return "jpg";
    if (starts("GIF87a") || starts("GIF89a"))
        return "gif";
    if (starts("RIFF") && starts("WEBP", 8))
        return "webp";
    if (starts("BM") && bytes.size() > 54)
        return "bmp";
    return nullptr;
}

// A picture whose header names a size: a bare signature, or a header cut short, is none. The pixels are
// not decoded (a 16 MiB picture would cost far more than that). A kind this system's image plugins do
// not read is taken by its signature alone.
bool ReadsAsPicture(const QByteArray &data, const char *extension)
{
    if (!QImageReader::supportedImageFormats().contains(QByteArray(extension)))
        return true;
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer, extension);
    const QSize size = reader.size();
    return reader.canRead() && size.isValid() && !size.isEmpty();
}

const QString kCoverPattern = QStringLiteral("cover-*");
} // namespace

QString CoverCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/kestrofon");
}

QString CoverFile(const std::string &bytes, const QString &folder)
{
    const char *extension = Extension(bytes);
    if (extension == nullptr || folder.isEmpty())
        return {};
    const QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (!ReadsAsPicture(data, extension))
        return {};
    const QString name =
        QStringLiteral("cover-%1.%2")
            .arg(QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()),
                 QString::fromLatin1(extension));
    const QString path = folder + QLatin1Char('/') + name;
    if (QFileInfo(path).size() == data.size())
        return path; // written before: a name says its bytes
    if (!QDir().mkpath(folder))
        return {};
    // The last write's failure (a full disk) may show only when the buffer is flushed or the data synced, and
    // commit() has been seen to report success over a failed flush: each step is checked here, and what
    // reached the disk is measured before the file is named to the desktop.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.flush() ||
        ::fsync(file.handle()) != 0 || !file.commit())
        return {}; // an uncommitted file takes its temporary file with it
    if (QFileInfo(path).size() != data.size()) {
        QFile::remove(path);
        return {};
    }
    return path;
}

void TrimCoverCache(const QString &folder, const QString &keep, int maxFiles, std::int64_t maxBytes)
{
    // Newest first; the oldest written go until both bounds are met. One trimmed away is written again
    // when its track plays again.
    const QFileInfoList files =
        QDir(folder).entryInfoList({kCoverPattern}, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Time);
    const QString kept = QFileInfo(keep).absoluteFilePath();
    qsizetype count = files.size();
    std::int64_t bytes = 0;
    for (const QFileInfo &info : files)
        bytes += info.size();
    for (auto it = files.crbegin(); it != files.crend() && (count > maxFiles || bytes > maxBytes); ++it) {
        if (it->absoluteFilePath() == kept)
            continue;
        if (QFile::remove(it->absoluteFilePath())) {
            count -= 1;
            bytes -= it->size();
        }
    }
}
