#include "settings/Settings.h"

#include <QStandardPaths>

QString DefaultSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kestrofon/kestrofon.conf");
}
