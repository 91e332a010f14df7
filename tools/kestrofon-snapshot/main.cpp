// kestrofon-snapshot: runs the player with its real parts, presses Play,
// lets it play for a while, then prints what the player shows (title, play
// state, elapsed time) and saves a picture of the screen. Made for machines
// without a display of their own (a virtual X server) and for scripted checks.
//
//   kestrofon-snapshot [--seconds N] [--screenshot FILE.png]
#include "app/PlayerDlg.h"
#include "platform/media/IPlayback.h"
#include "playlist/PlaylistModel.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
const char *PlayState(const CPlayerDlg &player)
{
    if (!player.State().m_playing)
        return "stopped";
    return player.State().m_paused ? "paused" : "playing";
}

int Usage()
{
    std::fprintf(stderr, "usage: kestrofon-snapshot [--seconds N] [--screenshot FILE.png]\n");
    return 2;
}
} // namespace

int main(int argc, char *argv[])
{
    // Answered before the application object, which needs a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: kestrofon-snapshot [--seconds N] [--screenshot FILE.png]\n"
                        "Runs the player, presses Play, and after N seconds (default 3) prints what it shows\n"
                        "and saves a picture of the screen. For machines without a display of their own.\n");
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("kestrofon-snapshot " KESTROFON_VERSION "\n");
            return 0;
        }
    }
    QApplication app(argc, argv);
    double seconds = 3.0;
    QString screenshot;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            char *end = nullptr;
            seconds = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(seconds >= 0 && seconds <= 3600))
                return Usage();
        } else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            screenshot = QString::fromLocal8Bit(argv[++i]);
        } else {
            return Usage();
        }
    }

    CPlayerDlg player(MakeLinuxPlatform());
    player.OnInitDialog();
    player.show();
    player.TogglePlaylist(); // keep the playlist window in the picture

    // The timer that ends the run comes first: Play may run a dialog of its own.
    int status = 0;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &player, [&] {
        std::printf("title: %s\n", player.TitleLabel().GetSegment(0).m_text.c_str());
        std::printf("state: %s\n", PlayState(player));
        std::printf("elapsed: %s\n", player.State().m_elapsedText.empty() ? "-" : player.State().m_elapsedText.c_str());
        // The readout moves once a second; the device's own position is read now.
        const SPlaybackStatus playback =
            player.Platform().m_media ? player.Platform().m_media->Status() : SPlaybackStatus{};
        if (playback.mode != kMediaModeNotOpen || playback.opening)
            std::printf("position: %u ms\n", static_cast<unsigned>(playback.positionMs));
        else
            std::printf("position: -\n");
        std::printf("track: %s\n", player.State().m_currentPath.c_str());
        std::fflush(stdout);
        if (!screenshot.isEmpty()) {
            QScreen *screen = QGuiApplication::primaryScreen();
            const QPixmap picture = screen ? screen->grabWindow(0) : QPixmap();
            if (picture.isNull() || !picture.save(screenshot, "PNG")) {
                std::fprintf(stderr, "kestrofon-snapshot: cannot save the screenshot to %s\n",
                             screenshot.toLocal8Bit().constData());
                status = 1;
            } else {
                std::printf("screenshot: %s\n", screenshot.toLocal8Bit().constData());
            }
        }
        player.PowerOff();
    });
    if (player.Playlist().GetCount() == 0)
        std::fprintf(stderr, "kestrofon-snapshot: the list is empty\n");
    else
        player.OnCommand(kControlPlay);
    player.exec();
    return status;
}
