// kestrofon: the player.
#include "app/PlayerApp.h"
#include "desktop/Settings.h"
#include "desktop/TagCodePageOption.h"
#include "platform/res/Resources.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Set before the parser runs, because its version option prints the application's name and
    // version.
    QApplication::setApplicationName(QStringLiteral("kestrofon"));
    QApplication::setApplicationVersion(QStringLiteral(KESTROFON_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("kestrofon"));
    QApplication::setWindowIcon(LoadApplicationIcon());

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    AddTagCodePageOption(parser);
    // process() ends the program itself on --help, --version or a malformed command line, so the
    // player starts only past all three.
    parser.process(app);
    if (!ApplyTagCodePageOption(parser, DefaultSettingsPath()))
        return 2;

    return CPlayerApp().InitInstance(MakeLinuxPlatform());
}
