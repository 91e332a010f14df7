#include "platform/res/Resources.h"

#include <QFile>
#include <QString>

QPixmap LoadResourceBitmap(int id)
{
    return QPixmap(QStringLiteral(":/bitmaps/%1.bmp").arg(id));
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

SMenuTemplate LoadMenuTemplate(int id)
{
    QFile file(QStringLiteral(":/menus/%1.txt").arg(id));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return ParseMenuTemplate(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))
        .value_or(SMenuTemplate{});
}
