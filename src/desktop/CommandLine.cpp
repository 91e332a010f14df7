/*
 * Turns the program's arguments into one SCommandLine that says what to do and with what; it
 * prints nothing and never exits. The toolkit's parser checks the options and gives their values,
 * then a second pass over the raw argv collects the paths. Errors, help and version return early
 * with their finished text in m_text and no paths, so a caller has to look at m_action before the
 * other fields.
 */
#include "desktop/CommandLine.h"

#include "settings/PlaybackSettings.h"
#include "settings/TagCodePageOption.h"

#include <QCommandLineParser>
#include <QStringList>

#include <cstring>

namespace
{
constexpr const char *kVersion = "0.1.0";
}

// The order of the checks decides between options given together: a parse error comes before help,
// help before version, and version before a bad --replaygain or --preamp value. "--version
// --preamp=99" therefore prints the version.
SCommandLine ParseCommandLine(int argc, const char *const *argv)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Kestrofon, a small skinned MP3 player that plays FLAC, Ogg Vorbis, Opus, WAV,\n"
                       "AIFF and AAC (.m4a) as well.\n"
                       "Adds the named audio files, folders (their audio files, sub-folders too) and M3U\n"
                       "playlists to the playlist and plays the first one added. When a player already\n"
                       "runs for this user, the files are handed to it."));
    const QCommandLineOption enqueue(QStringList{QStringLiteral("enqueue")},
                                     QStringLiteral("Add the files to the playlist without playing them."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    // Declared by hand instead of through addVersionOption(), which would also take -v; here -v is
    // an unknown option and ends in the error text.
    const QCommandLineOption version(QStringList{QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption wayland(
        QStringList{QStringLiteral("wayland")},
        QStringLiteral("On a Wayland desktop, run as a native Wayland client rather than through\n"
                       "XWayland: the compositor then places the windows, and the remembered places\n"
                       "and stay-on-top are not used."));
    const QCommandLineOption replayGain(
        QStringList{QStringLiteral("replaygain")},
        QStringLiteral("Even out loudness by the files' ReplayGain: track, album (the track's "
                       "gain where a file has no album gain) or off. Remembered, as the choice in "
                       "the playlist window's Options > ReplayGain menu is."),
        QStringLiteral("track|album|off"));
    const QCommandLineOption preamp(
        QStringList{QStringLiteral("preamp")},
        QStringLiteral("Add DB decibels (-15 to 15) to the ReplayGain of every file. Remembered."),
        QStringLiteral("DB"));
    // The toolkit reads -platform itself; it is let through, not explained.
    QCommandLineOption platform(QStringList{QStringLiteral("platform")}, QString(), QStringLiteral("name"));
    platform.setFlags(QCommandLineOption::HiddenFromHelp);
    // Needed for -platform, which the toolkit spells with one dash: by default the parser would
    // read it as the bundled letters -p, -l, -a and so on.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(enqueue);
    parser.addOption(wayland);
    parser.addOption(replayGain);
    parser.addOption(preamp);
    parser.addOption(platform);
    parser.addOption(help);
    parser.addOption(version);
    AddTagCodePageOption(parser);
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Audio files, folders or M3U playlists."),
                                 QStringLiteral("[FILE|FOLDER|PLAYLIST.m3u ...]"));

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // The parser takes the first entry as the program's name and refuses an empty list, which is
    // what an argc of 0 would give it.
    if (arguments.isEmpty())
        arguments << QStringLiteral("kestrofon");

    SCommandLine line;
    // parse() only reports a failure, where process() would print it and end the program; this way
    // the caller gets the text.
    if (!parser.parse(arguments)) {
        line.m_action = SCommandLine::EAction::Error;
        line.m_text = "kestrofon: " + parser.errorText().toStdString() + "\nTry 'kestrofon --help' for more.\n";
        return line;
    }
    if (parser.isSet(help)) {
        line.m_action = SCommandLine::EAction::Help;
        QString text = parser.helpText();
        // The usage line names the program as it was started; name it plainly.
        const qsizetype end = text.indexOf(QLatin1Char('\n'));
        text.replace(0, end, QStringLiteral("Usage: kestrofon [options] [FILE|FOLDER|PLAYLIST.m3u ...]"));
        line.m_text = text.toStdString();
        return line;
    }
    if (parser.isSet(version)) {
        line.m_action = SCommandLine::EAction::Version;
        line.m_text = std::string("kestrofon ") + kVersion + "\n";
        return line;
    }
    line.m_enqueue = parser.isSet(enqueue);
    line.m_wayland = parser.isSet(wayland);
    // Only the fact that a platform was named is kept, not which one.
    line.m_platformChosen = parser.isSet(platform);
    // Answers with a copy of line, so options read before the bad one stay filled in beside the
    // error.
    const auto usage = [&line](const std::string &text) {
        line.m_action = SCommandLine::EAction::Error;
        line.m_text = "kestrofon: " + text + "\nTry 'kestrofon --help' for more.\n";
        return line;
    };
    if (parser.isSet(replayGain)) {
        const std::string value = parser.value(replayGain).toStdString();
        // An empty result means the word was not recognised. If the option is repeated, value()
        // gives the last one.
        line.m_replayGain = ParseReplayGainMode(value);
        if (!line.m_replayGain)
            return usage("--replaygain: '" + value + "' is none of track, album, off");
    }
    if (parser.isSet(preamp)) {
        const std::string value = parser.value(preamp).toStdString();
        line.m_preampDb = ParsePreampDb(value);
        if (!line.m_preampDb)
            return usage("--preamp: '" + value + "' is not a number of decibels from -15 to 15");
    }
    // Looked up by name, as AddTagCodePageOption made the option and no object for it exists here.
    // The text is passed on unchecked.
    if (parser.isSet(QStringLiteral("tag-codepage")))
        line.m_tagCodePage = parser.value(QStringLiteral("tag-codepage")).toStdString();
    // The paths come from argv itself, so names that are not valid text in
    // the locale keep their bytes. With options that take no values, the
    // parser's positional arguments are exactly these.
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        // Only the first "--" is dropped; after it everything is a path, so "-- -a.mp3 --" yields
        // the two paths "-a.mp3" and "--".
        if (!optionsEnded && std::strcmp(arg, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        // A value in a word of its own would otherwise pass for a path: of "--preamp 3 a.mp3" only
        // a.mp3 is kept. The form "--preamp=3" is one word and is skipped by the dash test below.
        if (!optionsEnded && (std::strcmp(arg, "--tag-codepage") == 0 || std::strcmp(arg, "-platform") == 0 ||
                              std::strcmp(arg, "--platform") == 0 || std::strcmp(arg, "--replaygain") == 0 ||
                              std::strcmp(arg, "--preamp") == 0)) {
            ++i; // its value
            continue;
        }
        // A lone "-" is not an option and is kept as a path.
        if (!optionsEnded && arg[0] == '-' && arg[1] != '\0')
            continue;
        line.m_paths.emplace_back(arg);
    }
    return line;
}
