// kestrofon: the player. It takes no arguments and keeps no settings.
#include "app/PlayerApp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kestrofon"));
    QApplication::setDesktopFileName(QStringLiteral("kestrofon"));
    return CPlayerApp().InitInstance(MakeLinuxPlatform());
}
