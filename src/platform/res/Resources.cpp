#include "platform/res/Resources.h"

#include <QFile>
#include <QImage>
#include <QString>

QPixmap LoadResourceBitmap(int id)
{
    return QPixmap(QStringLiteral(":/bitmaps/%1.bmp").arg(id));
}

QPixmap LoadResourceBitmap(int id, int scale)
{
    if (scale <= 1)
        return LoadResourceBitmap(id);
    QImage image;
    if (scale % 2 == 0 && image.load(QStringLiteral(":/bitmaps/2x/%1.bmp").arg(id))) {
        if (scale > 2)
            image = image.scaled(image.size() * (scale / 2), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    } else if (image.load(QStringLiteral(":/bitmaps/%1.bmp").arg(id))) {
        image = image.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    } else {
        return {};
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

SDialogTemplate LoadDialogTemplate(int id)
{
    QFile file(QStringLiteral(":/dialogs/%1.txt").arg(id));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return ParseDialogTemplate(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))
        .value_or(SDialogTemplate{});
}

QIcon LoadApplicationIcon()
{
    QIcon icon;
    // Title bars, task bars and switchers draw a window's icon at most 32
    // pixels, 64 at a pixel ratio of 2; launchers read the larger pictures
    // from the installed theme. Every picture added here is decoded at once
    // and held for the program's life: 128 and 256 would hold 320 KB.
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addFile(QStringLiteral(":/icon/hicolor/%1x%1/apps/kestrofon.png").arg(size), QSize(size, size));
    return icon;
}

SMenuTemplate LoadMenuTemplate(int id)
{
    QFile file(QStringLiteral(":/menus/%1.txt").arg(id));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return ParseMenuTemplate(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))
        .value_or(SMenuTemplate{});
}
