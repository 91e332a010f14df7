// kestrofon-mci: a debugging aid for the media control service. Sends each command (one per argument, or one
// per line of standard input when there are no arguments) to the service with ALSA output and prints, as soon
// as the command returns, one line: the result code and, after a blank, the reply if there is one. At the end
// of the input it waits while the device plays, until playback ends or the user interrupts it.
#include "platform/media/IMediaNotifyTarget.h"
#include "platform/media/MediaCodes.h"
#include "platform/media/MediaCommand.h"
#include "platform/media/MediaService.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace
{

volatile std::sig_atomic_t g_interrupted = 0;

void OnSignal(int)
{
    g_interrupted = 1;
}

void PrintUsage(std::FILE *to)
{
    std::fputs("Usage: kestrofon-mci [COMMAND]...\n"
               "Sends media control commands to the player's media service (ALSA \"default\" output), one per\n"
               "argument or, without arguments, one per line of standard input, and prints for each a line with\n"
               "the result code (0 = success) and the reply, if any. Waits at the end while a track plays;\n"
               "Ctrl+C ends playback.\n"
               "Commands:\n"
               "  open \"PATH\" type mpegvideo alias mpeg\n"
               "  play mpeg from MS [notify]\n"
               "  pause mpeg | resume mpeg | stop mpeg | close mpeg\n"
               "  status mpeg length | status mpeg position\n"
               "Options:\n"
               "  -h, --help  show this text\n"
               "  --version   show the version\n"
               "Exit status: 0 every command succeeded, 1 one failed, 2 unknown option, 130 interrupted.\n",
               to);
}

class CPrintNotices final : public IMediaNotifyTarget
{
  public:
    void OnMediaNotify(int flags) override
    {
        const char *what = flags == kMediaNotifySuccessful   ? "successful"
                           : flags == kMediaNotifySuperseded ? "superseded"
                           : flags == kMediaNotifyAborted    ? "aborted"
                                                             : "failure";
        std::fprintf(stderr, "kestrofon-mci: notify %s\n", what);
    }
};

int g_failures = 0;

void Send(CMediaService &service, CPrintNotices &notices, std::string_view command)
{
    char reply[1024];
    const int result = SendMediaCommand(service, command, reply, sizeof reply, &notices);
    if (reply[0] != '\0')
        std::printf("%d %s\n", result, reply);
    else
        std::printf("%d\n", result);
    std::fflush(stdout);
    if (result != kMediaOk) {
        ++g_failures;
        std::fprintf(stderr, "kestrofon-mci: %.*s: %s\n", static_cast<int>(command.size()), command.data(),
                     MediaErrorText(result));
    }
}

// Reads lines until the end of input or an interruption. A line ends at LF; a CR before it is dropped.
void ReadCommands(CMediaService &service, CPrintNotices &notices)
{
    char *line = nullptr;
    std::size_t capacity = 0;
    while (!g_interrupted) {
        errno = 0;
        const ssize_t length = getline(&line, &capacity, stdin);
        if (length < 0)
            break;
        std::string_view text(line, static_cast<std::size_t>(length));
        if (!text.empty() && text.back() == '\n')
            text.remove_suffix(1);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        if (text.find_first_not_of(" \t") == std::string_view::npos)
            continue;
        Send(service, notices, text);
    }
    std::free(line);
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            PrintUsage(stdout);
            return 0;
        }
        if (arg == "--version") {
            std::puts("kestrofon-mci " KESTROFON_VERSION);
            return 0;
        }
        if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "kestrofon-mci: unknown option %s\n", argv[i]);
            PrintUsage(stderr);
            return 2;
        }
    }

    // Without SA_RESTART, so that an interrupt also ends a read of standard input.
    struct sigaction action {
    };
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    CPrintNotices notices;
    int exitCode = 0;
    {
        CMediaService service;
        if (argc > 1) {
            for (int i = 1; i < argc && !g_interrupted; ++i)
                Send(service, notices, argv[i]);
        } else {
            ReadCommands(service, notices);
        }
        while (!g_interrupted && service.Mode() == kMediaModePlaying) {
            const timespec pause{0, 50 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        if (g_interrupted)
            exitCode = 130;
        else if (g_failures > 0)
            exitCode = 1;
    } // the service closes the device before the notice target goes
    return exitCode;
}
