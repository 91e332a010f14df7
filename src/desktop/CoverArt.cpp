#include "desktop/CoverArt.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <string_view>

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
    const QString name =
        QStringLiteral("cover-%1.%2")
            .arg(QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()),
                 QString::fromLatin1(extension));
    const QString path = folder + QLatin1Char('/') + name;
    if (QFileInfo(path).size() == data.size())
        return path; // written before: a name says its bytes
    if (!QDir().mkpath(folder))
        return {};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return {};
    return path;
}
