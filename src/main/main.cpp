// kestrofon: the player.
//   kestrofon [--enqueue] [--wayland] [--tag-codepage NAME] [--replaygain=MODE] [--preamp=DB]
//             [FILE|FOLDER|PLAYLIST.m3u ...]
// The named files join the playlist and the first plays; when a player already
// runs for this user, they are handed to it instead.
#include "app/PlayerApp.h"
#include "app/PlayerDlg.h"
#include "desktop/CommandLine.h"
#include "desktop/DesktopSession.h"
#include "desktop/FileExpansion.h"
#include "desktop/OpenFiles.h"
#include "settings/PlaybackSettings.h"
#include "settings/Settings.h"
#include "settings/TagCodePageOption.h"
#include "platform/res/Resources.h"
#include "platform/system/StartupTrace.h"
#include "volume/MasterVolume.h"

#include <QApplication>

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <system_error>
#include <thread>

namespace
{
// The player's windows are small, and where the title's steps go through the
// toolkit (a sibling over it, a fractional pixel ratio) it repaints fifty
// times a second. Through X shared memory, a paint over pixels flushed a
// moment before first waits for a round trip to the X server; sending the few
// pixels over the connection costs less than that wait, which took a third
// of the player's CPU when every step went this way. Only the connection's
// start reads the setting, and a user's own choice is kept. Elsewhere than on
// X it does nothing.
class CPlainXImages
{
public:
    CPlainXImages() : m_set(!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
    {
        if (m_set)
            qputenv("QT_XCB_NO_MITSHM", "1");
    }
    // Once the connection is made: programs started from here choose for themselves.
    void Done()
    {
        if (m_set)
            qunsetenv("QT_XCB_NO_MITSHM");
        m_set = false;
    }

private:
    bool m_set;
};

// On a Wayland desktop a program can neither place its windows nor keep one
// above the others, and the player is made of placed, stay-on-top windows:
// it runs through XWayland when there is an X display, as skinned players
// do, unless the user chose (QT_QPA_PLATFORM, -platform, --wayland). With no
// X display it runs natively. Like the setting above, it is the player's
// alone: programs started from here choose for themselves.
class CPlatformChoice
{
public:
    CPlatformChoice(const SCommandLine &line)
    {
        if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || line.m_platformChosen ||
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            return;
        const bool x11 = !line.m_wayland && !qEnvironmentVariableIsEmpty("DISPLAY");
        qputenv("QT_QPA_PLATFORM", x11 ? "xcb" : "wayland");
        m_set = true;
    }
    void Done()
    {
        if (m_set)
            qunsetenv("QT_QPA_PLATFORM");
        m_set = false;
    }

private:
    bool m_set = false;
};

// The window's first text loads the system's font configuration, a fifth of the instructions of the whole start
// (the configuration files are parsed, the font caches read). Loaded on a thread of its own while the application
// connects to the display, it is ready by then: the toolkit finds the configuration made (the library makes it
// once, whichever thread asks first). Ended before anything draws, so that the work never competes with the
// window's own.
class CFontConfigurationLoad
{
public:
    CFontConfigurationLoad()
    {
        try {
            m_thread = std::thread([] { FcInit(); });
        } catch (const std::system_error &) {
            // Without a thread the toolkit loads it when it first needs it, as it would anyway.
        }
    }
    ~CFontConfigurationLoad() { Done(); }
    CFontConfigurationLoad(const CFontConfigurationLoad &) = delete;
    CFontConfigurationLoad &operator=(const CFontConfigurationLoad &) = delete;
    void Done()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

// One line, once, for what a Wayland compositor does not let a program do.
void TellWaylandLimits()
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        std::fputs("kestrofon: native Wayland: the compositor places the windows and does not keep the player on "
                   "top; remembered places and stay-on-top are not used (they work through XWayland, the "
                   "default when an X display is available)\n",
                   stderr);
}
} // namespace

int main(int argc, char *argv[])
{
    MarkStartup("main");
    const SCommandLine line = ParseCommandLine(argc, argv);
    switch (line.m_action) {
    case SCommandLine::EAction::Help:
    case SCommandLine::EAction::Version:
        std::fputs(line.m_text.c_str(), stdout);
        return 0;
    case SCommandLine::EAction::Error:
        std::fputs(line.m_text.c_str(), stderr);
        return kUsageErrorExit;
    case SCommandLine::EAction::Run:
        break;
    }

    // A code page this system cannot use is refused before anything else.
    if (!ApplyTagCodePage(line.m_tagCodePage, DefaultSettingsPath()))
        return kUsageErrorExit;
    // ReplayGain chosen here is remembered, as the code page is and as the menu's choice is: the player has
    // no choice that lasts for one run only, and the menu shows what is stored.
    RememberReplayGain(DefaultSettingsPath(), line.m_replayGain, line.m_preampDb);

    const SExpandedPaths files = ExpandPaths(line.m_paths);
    for (const std::string &missing : files.m_missing)
        std::fprintf(stderr, "kestrofon: %s: no such file or folder; skipped\n", missing.c_str());
    const bool play = !line.m_enqueue;

    int refused = 0;
    CDesktopSession::EStart early;
    {
        QCoreApplication core(argc, argv);
        early = CDesktopSession::HandOverFirst(files.m_entries, play, &refused);
    }
    if (early == CDesktopSession::EStart::HandedOn)
        return files.m_missing.empty() && refused == 0 ? 0 : 1;
    MarkStartup("hand-over-looked-at");

    // The mixer opens on a thread of its own while the application and the window are set up, so that the
    // volume readout usually has its value for the first frame; nothing waits for it. The window's readout
    // keeps it open from then on.
    SPlayerPlatform parts = MakeLinuxPlatform();
    auto mixerOpening = std::make_unique<CMasterVolume>(*parts.m_mixer, CMasterVolume::EFirstAnswer::DoNotWait);

    CFontConfigurationLoad fonts;
    CPlainXImages plainImages;
    CPlatformChoice platform(line);
    QApplication app(argc, argv);
    plainImages.Done();
    platform.Done();
    TellWaylandLimits();
    QApplication::setApplicationName(QStringLiteral("kestrofon"));
    QApplication::setApplicationVersion(QStringLiteral(KESTROFON_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("kestrofon"));
    QApplication::setWindowIcon(LoadApplicationIcon());
    fonts.Done();
    MarkStartup("application");

    CDesktopSession session;
    if (session.Start(files.m_entries, play, early, &refused) == CDesktopSession::EStart::HandedOn)
        return files.m_missing.empty() && refused == 0 ? 0 : 1;
    MarkStartup("bus-name");
    return CPlayerApp().InitInstance(std::move(parts), [&](CPlayerDlg &player) {
        mixerOpening.reset(); // before the layer it uses, which the window owns now
        std::unique_ptr<QObject> attached = session.Attach(player);
        OpenEntries(player, files.m_entries, play);
        MarkStartup("attached");
        return attached;
    });
}
