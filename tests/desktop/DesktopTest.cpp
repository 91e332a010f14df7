// The command line, the expansion of named paths, and the MPRIS service's
// mapping onto the player's operations (on a player with a scripted media
// service; the service is not on a bus here: tests/desktop/mpris-playerctl.sh
// drives the real program over one).
#include "app/PlayerTestSupport.h"
#include "desktop/CallBudget.h"
#include "desktop/DBusCallHolder.h"
#include "desktop/CommandLine.h"
#include "desktop/CoverArt.h"
#include "desktop/DesktopSession.h"
#include "desktop/FileExpansion.h"
#include "desktop/MprisService.h"
#include "desktop/OpenFiles.h"
#include "playlist/DroppedFiles.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QUrl>
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusConnectionInterface>
#include <QDBusVirtualObject>
#include <QThread>
#include <QDBusPendingCall>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <filesystem>
#include <csignal>
#include <sys/resource.h>

namespace
{
SCommandLine Parse(std::vector<const char *> args)
{
    args.insert(args.begin(), "kestrofon");
    return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

// A PNG of noise, which does not compress: a few kilobytes.
std::string NoisePng(int side = 48)
{
    QImage image(side, side, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            seed = seed * 1664525u + 1013904223u;
            image.setPixel(x, y, seed >> 8);
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

QStringList CacheFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}
} // namespace

TEST(CommandLine, ActionsAndPaths)
{
    using A = SCommandLine::EAction;
    struct Case {
        std::vector<const char *> args;
        A action;
        bool enqueue;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {{}, A::Run, false, {}},
        {{"a.mp3", "dir"}, A::Run, false, {"a.mp3", "dir"}},
        {{"--enqueue", "a.mp3"}, A::Run, true, {"a.mp3"}},
        {{"a.mp3", "--enqueue", "b.mp3"}, A::Run, true, {"a.mp3", "b.mp3"}},
        {{"--", "--enqueue", "-"}, A::Run, false, {"--enqueue", "-"}},
        {{"\xe9t\xe9.mp3"}, A::Run, false, {"\xe9t\xe9.mp3"}}, // not UTF-8: the bytes stay
        {{"--help"}, A::Help, false, {}},
        {{"-h", "a.mp3"}, A::Help, false, {}},
        {{"--version"}, A::Version, false, {}},
        {{"--shuffle"}, A::Error, false, {}},
        {{"-x", "a.mp3"}, A::Error, false, {}},
    };
    for (const Case &c : cases) {
        const SCommandLine line = Parse(c.args);
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_EQ(line.m_action, c.action);
        if (c.action == A::Run) {
            EXPECT_EQ(line.m_enqueue, c.enqueue);
            EXPECT_EQ(line.m_paths, c.paths);
        }
    }
    EXPECT_NE(Parse({"--shuffle"}).m_text.find("shuffle"), std::string::npos);
    EXPECT_EQ(Parse({"--help"}).m_text.rfind("Usage: kestrofon [options]", 0), 0u);
    EXPECT_EQ(Parse({"--version"}).m_text, "kestrofon 0.1.0\n");
    // --wayland asks for native Wayland; the toolkit's -platform NAME passes with its value.
    const SCommandLine wayland = Parse({"--wayland", "a.mp3"});
    EXPECT_TRUE(wayland.m_wayland);
    EXPECT_FALSE(wayland.m_platformChosen);
    EXPECT_EQ(wayland.m_paths, std::vector<std::string>{"a.mp3"});
    const SCommandLine platform = Parse({"-platform", "xcb", "a.mp3"});
    EXPECT_EQ(platform.m_action, SCommandLine::EAction::Run);
    EXPECT_TRUE(platform.m_platformChosen);
    EXPECT_FALSE(platform.m_wayland);
    EXPECT_EQ(platform.m_paths, std::vector<std::string>{"a.mp3"});
}

// --replaygain and --preamp take a value, after "=" or as the next argument, and refuse any other with a
// message that names the option.
TEST(CommandLine, ReplayGainOptions)
{
    using A = SCommandLine::EAction;
    using M = EReplayGainMode;
    const struct {
        std::vector<const char *> args;
        A action;
        std::optional<M> mode;
        std::optional<double> preamp;
    } cases[] = {
        {{"--replaygain=track", "a.mp3"}, A::Run, M::Track, std::nullopt},
        {{"--replaygain", "ALBUM", "a.mp3"}, A::Run, M::Album, std::nullopt},
        {{"--replaygain=off", "--preamp=+6", "a.mp3"}, A::Run, M::Off, 6.0},
        {{"--preamp", "-2.5", "a.mp3"}, A::Run, std::nullopt, -2.5},
        {{"a.mp3"}, A::Run, std::nullopt, std::nullopt},
        {{"--replaygain=loud", "a.mp3"}, A::Error, std::nullopt, std::nullopt},
        {{"--replaygain="}, A::Error, std::nullopt, std::nullopt},
        {{"--preamp=16"}, A::Error, std::nullopt, std::nullopt},
        {{"--preamp=3dB"}, A::Error, std::nullopt, std::nullopt},
        {{"--preamp=nan"}, A::Error, std::nullopt, std::nullopt},
        {{"--preamp"}, A::Error, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0]);
        const SCommandLine line = Parse(c.args);
        EXPECT_EQ(line.m_action, c.action);
        if (c.action == A::Run) {
            EXPECT_EQ(line.m_replayGain, c.mode);
            EXPECT_EQ(line.m_preampDb, c.preamp);
            EXPECT_EQ(line.m_paths, std::vector<std::string>{"a.mp3"});
        } else {
            const std::string option = std::string(c.args[0]).substr(0, std::string(c.args[0]).find('='));
            EXPECT_NE(line.m_text.find(option), std::string::npos) << line.m_text;
        }
    }
}

TEST(FileExpansion, FoldersPlaylistsFilesAndMissingPaths)
{
    ScratchDir dir("kestrofon-expand");
    namespace fs = std::filesystem;
    const std::string top = dir.Path("music");
    fs::create_directories(top + "/b/deeper");
    fs::create_directories(top + "/a");
    for (const char *name : {"/b/deeper/x.mp3", "/b/One.MP3", "/b/10.mp3", "/b/9.mp3", "/a/z.Mp3", "/c.mp3",
                             "/cover.jpg", "/notes.mp3.txt"})
        WriteBytes(top + name, "");
    fs::create_directory_symlink(top, top + "/b/loop"); // not followed
    WriteBytes(dir.Path("list.m3u"), "#EXTM3U\r\nrel.mp3\r\n/abs/one.mp3\r\n");
    WriteBytes(dir.Path("song.ogg"), "");

    const SExpandedPaths found = ExpandPaths({top, dir.Path("list.m3u"), dir.Path("gone.mp3"), dir.Path("song.ogg")});
    // In natural order: 9 before 10, no letter case.
    const std::vector<std::string> expected = {
        top + "/a/z.Mp3",    top + "/b/9.mp3",  top + "/b/10.mp3", top + "/b/deeper/x.mp3", top + "/b/One.MP3",
        top + "/c.mp3",      dir.Path("rel.mp3"), "/abs/one.mp3",  dir.Path("song.ogg"),
    };
    EXPECT_EQ(found.m_entries, expected);
    EXPECT_EQ(found.m_missing, std::vector<std::string>{dir.Path("gone.mp3")});

    // Relative paths against the working folder, made plain.
    const fs::path before = fs::current_path();
    fs::current_path(top);
    const SExpandedPaths relative = ExpandPaths({"./a/../c.mp3", ""});
    fs::current_path(before);
    EXPECT_EQ(relative.m_entries, std::vector<std::string>{top + "/c.mp3"});
    EXPECT_EQ(relative.m_missing, std::vector<std::string>{""});
    EXPECT_TRUE(IsPlaylistName("/x/LIST.M3U8"));
    EXPECT_FALSE(IsPlaylistName("/x/m3u"));
}

// Every kind of audio file the player takes comes in by a folder, from the command line or a drop, in any
// letter case; other files beside them do not. (The order is the walk's own; here only what is taken counts.)
TEST(FileExpansion, AFolderOrADropGivesEveryKindOfAudioFile)
{
    ScratchDir dir("kestrofon-expand");
    const std::string top = dir.Path("library");
    std::filesystem::create_directories(top + "/disc 2");
    const std::vector<std::string> audio = {
        top + "/a.mp3", top + "/b.FLAC", top + "/c.ogg",  top + "/d.oga", top + "/e.Opus",
        top + "/f.wav", top + "/g.aif",  top + "/h.aiff", top + "/i.m4a", top + "/disc 2/j.mp4",
    };
    for (const std::string &path : audio)
        WriteBytes(path, "");
    for (const char *other : {"/cover.jpg", "/album.cue", "/rip.log", "/x.flac.part", "/.flac", "/notes.txt"})
        WriteBytes(top + other, "");
    const auto sorted = [](std::vector<std::string> paths) {
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    EXPECT_EQ(sorted(ExpandPaths({top}).m_entries), sorted(audio));
    EXPECT_EQ(sorted(EntriesFromDroppedPaths({top})), sorted(audio));
    // A dropped file is taken by its name alone; a named one is taken as named (what it holds decides later).
    EXPECT_EQ(EntriesFromDroppedPaths({top + "/b.FLAC", top + "/cover.jpg", top + "/i.m4a"}),
              (std::vector<std::string>{top + "/b.FLAC", top + "/i.m4a"}));
}

// The service on a player, without a bus: its calls reach the player as the
// buttons' would.
struct MprisServiceTest : ::testing::Test {
    SPlayerHarness h;
    CMprisService service{h.Player(), QDBusConnection(QStringLiteral("kestrofon-no-bus"))};
    CPlayerDlg &p = h.Player();
    void SetUp() override
    {
        h.SetEntries({Fixture("mpeg1-l3-cbr128.mp3"), Fixture("id3v1-1.mp3"), Fixture("long-cbr128.mp3")});
    }
};

TEST_F(MprisServiceTest, PlayPauseAndStopFollowThePlayState)
{
    EXPECT_EQ(service.PlaybackStatus(), "Stopped");
    service.Pause(); // nothing to pause
    EXPECT_EQ(p.State().m_playing, false);
    service.PlayPause();
    EXPECT_EQ(service.PlaybackStatus(), "Playing");
    h.m_media->Take();
    service.Play(); // already playing: Play would restart the track
    EXPECT_TRUE(h.m_media->Take().empty());
    service.Pause();
    EXPECT_EQ(service.PlaybackStatus(), "Paused");
    h.m_media->Take();
    service.Play();
    EXPECT_EQ(h.m_media->Take(), std::vector<std::string>({"resume", "status"}));
    service.Stop();
    EXPECT_EQ(service.PlaybackStatus(), "Stopped");
}

TEST_F(MprisServiceTest, AnEmptyListOffersNothingAndAsksForNothing)
{
    h.SetEntries({});
    EXPECT_FALSE(service.CanPlay());
    EXPECT_FALSE(service.CanGoNext());
    service.Play();
    service.PlayPause();
    service.Next();
    EXPECT_EQ(h.m_dialogs->m_asked, 0);
    EXPECT_EQ(p.State().m_playing, false);
}

TEST_F(MprisServiceTest, MetadataOfTheOpenTrack)
{
    EXPECT_EQ(service.Metadata().value("mpris:trackid").value<QDBusObjectPath>().path(), CMprisService::kNoTrack);
    service.Play();
    WaitForTags(p);
    const QVariantMap m = service.Metadata();
    EXPECT_EQ(m.value("xesam:title").toString(), "Test Tone");
    EXPECT_EQ(m.value("xesam:artist").toStringList(), QStringList{"Kestrofon Lab"});
    EXPECT_EQ(m.value("xesam:album").toString(), "Fixtures");
    EXPECT_EQ(m.value("xesam:genre").toStringList(), QStringList{"Electronic"});
    EXPECT_EQ(m.value("xesam:trackNumber").toInt(), 7);
    EXPECT_EQ(m.value("mpris:length").toLongLong(), 180000000);
    EXPECT_EQ(m.value("xesam:url").toString(), QString::fromStdString("file://" + Fixture("mpeg1-l3-cbr128.mp3")));
    const QString first = m.value("mpris:trackid").value<QDBusObjectPath>().path();
    service.Next();
    EXPECT_NE(service.Metadata().value("mpris:trackid").value<QDBusObjectPath>().path(), first);
    EXPECT_EQ(service.Metadata().value("xesam:title").toString(), "A title of exactly thirty byte");
}

TEST_F(MprisServiceTest, SeeksGoThroughTheSeekCommand)
{
    service.Play();
    h.m_media->m_positionMs = 10000;
    h.m_media->Take();
    // The seek's command, then the position read for the Seeked signal.
    auto sent = [&](const char *command) {
        const std::vector<std::string> commands = h.m_media->Take();
        return std::find(commands.begin(), commands.end(), command) != commands.end();
    };
    service.Seek(5'000'000);
    EXPECT_TRUE(sent("play 15000"));
    service.SetPosition(QDBusObjectPath("/org/kestrofon/Track/999"), 1'000'000); // another track: ignored
    EXPECT_TRUE(h.m_media->Take().empty());
    service.SetPosition(service.Metadata().value("mpris:trackid").value<QDBusObjectPath>(), 61'900'000);
    EXPECT_TRUE(sent("play 61000"));
    service.Seek(-60'000'000); // before the start: from the start
    EXPECT_TRUE(sent("play 0"));
    service.Seek(500'000'000); // beyond the end: the next track
    EXPECT_EQ(p.State().m_currentPath, Fixture("id3v1-1.mp3"));
    // The extremes of the argument: the start, and the next track.
    h.m_media->Take();
    service.Seek(std::numeric_limits<qlonglong>::min());
    EXPECT_TRUE(sent("play 0"));
    service.Seek(std::numeric_limits<qlonglong>::max());
    EXPECT_EQ(p.State().m_currentPath, Fixture("long-cbr128.mp3"));
    // A stale track, a negative position or one past the end: ignored.
    const QDBusObjectPath track = service.Metadata().value("mpris:trackid").value<QDBusObjectPath>();
    h.m_media->Take();
    service.SetPosition(QDBusObjectPath("/org/kestrofon/Track/1"), 1'000'000);
    service.SetPosition(track, -1);
    service.SetPosition(track, std::numeric_limits<qlonglong>::min());
    service.SetPosition(track, std::numeric_limits<qlonglong>::max());
    EXPECT_TRUE(h.m_media->Take().empty());
    // A volume that is no number changes nothing.
    const double volume = service.Volume();
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        service.SetVolume(bad);
        EXPECT_EQ(service.Volume(), volume) << bad;
    }
    service.Stop();
    h.m_media->Take();
    service.Seek(1'000'000); // nothing open: nothing to seek in
    EXPECT_TRUE(h.m_media->Take().empty());
    EXPECT_FALSE(p.PositionTimerActive());
}

TEST_F(MprisServiceTest, LoopStatusAndShuffleThroughTheModeToggles)
{
    service.SetLoopStatus("Playlist");
    EXPECT_EQ(p.State().m_repeatAll, true);
    service.SetLoopStatus("Track"); // repeat list goes off first, so repeat one is not refused
    EXPECT_EQ(p.State().m_repeatOne, true);
    EXPECT_EQ(p.State().m_repeatAll, false);
    EXPECT_EQ(service.LoopStatus(), "Track");
    service.SetLoopStatus("Sometimes");
    EXPECT_EQ(service.LoopStatus(), "Track");
    service.SetLoopStatus("None");
    EXPECT_EQ(p.State().m_repeatOne + p.State().m_repeatAll, false);
    service.SetShuffle(true);
    service.SetShuffle(true);
    EXPECT_EQ(p.State().m_shuffle, true);
}

TEST_F(MprisServiceTest, OpenedFilesJoinTheListFileAndPlayEvenOverAPause)
{
    service.Play();
    service.Pause();
    ASSERT_EQ(service.OpenUri(QString::fromStdString("file://" + Fixture("id3v1-0.mp3"))), "");
    EXPECT_EQ(p.State().m_currentPath, Fixture("id3v1-0.mp3"));
    EXPECT_EQ(service.PlaybackStatus(), "Playing");
    EXPECT_EQ(h.List().GetCount(), 4);
    EXPECT_NE(ReadBytes(h.m_listDir.Path("MP3List.m3u")).find(Fixture("id3v1-0.mp3") + "\r\n"), std::string::npos);
    EXPECT_NE(service.OpenUri("http://example.org/a.mp3"), "");
    EXPECT_NE(service.OpenUri("file:///no/such/file.mp3"), "");
    EXPECT_EQ(h.List().GetCount(), 4);

    OpenEntries(p, {Fixture("short.mp3")}, false); // --enqueue
    EXPECT_EQ(p.State().m_currentPath, Fixture("id3v1-0.mp3"));
    EXPECT_EQ(h.List().GetCount(), 5);
}

// A day of "open with" on the same few files must not list them over and over: a file listed already plays
// where it stands, however it is named, and only the new ones join.
TEST_F(MprisServiceTest, AFileListedAlreadyPlaysWhereItStands)
{
    const std::string listed = Fixture("id3v1-1.mp3");
    OpenEntries(p, {listed}, true);
    EXPECT_EQ(h.List().GetCount(), 3);
    EXPECT_EQ(h.List().GetCurrent(), 1);
    EXPECT_EQ(p.State().m_currentPath, listed);
    EXPECT_EQ(p.State().m_playing, true);

    const std::string folder = listed.substr(0, listed.rfind('/'));
    const std::string roundabout = folder + "/../" + folder.substr(folder.rfind('/') + 1) + "/long-cbr128.mp3";
    OpenEntries(p, {roundabout, Fixture("short.mp3"), listed}, true);
    ASSERT_EQ(h.List().GetCount(), 4);
    EXPECT_EQ(h.List().GetEntryView(3), Fixture("short.mp3"));
    EXPECT_EQ(h.List().GetCurrent(), 2); // the first named, where it was listed
    EXPECT_EQ(p.State().m_currentPath, Fixture("long-cbr128.mp3"));
}

// Entries handed over together reach the list as one insert, in their order, the refused left out: a window
// that followed every entry on its own froze for a second at 100,000 of them.
TEST_F(MprisServiceTest, EntriesHandedOverTogetherAreOneInsert)
{
    struct SChanges : IPlaylistObserver {
        std::vector<PlaylistChange> seen;
        void OnPlaylistChanged(const PlaylistChange &change) override { seen.push_back(change); }
    } changes;
    const int before = h.List().GetCount();
    h.List().AddObserver(&changes);
    const std::vector<std::string> entries = {Fixture("short.mp3"), std::string("/m/a\0b.mp3", 10), "/m/line\nbreak.mp3",
                                              Fixture("id3v1-0.mp3")};
    EXPECT_EQ(OpenEntries(p, entries, false), 1);
    h.List().RemoveObserver(&changes);
    ASSERT_EQ(changes.seen.size(), 1u);
    EXPECT_EQ(changes.seen[0].kind, PlaylistChange::Kind::Inserted);
    EXPECT_EQ(changes.seen[0].first, before);
    EXPECT_EQ(changes.seen[0].last, before + 2);
    ASSERT_EQ(h.List().GetCount(), before + 3);
    EXPECT_EQ(h.List().GetEntryView(before), Fixture("short.mp3"));
    EXPECT_EQ(h.List().GetEntryView(before + 1), "/m/line\nbreak.mp3");
    EXPECT_EQ(h.List().GetEntryView(before + 2), Fixture("id3v1-0.mp3"));
}

// A player that holds the name but does not serve the hand-over is given up
// after the timeout.
TEST(HandOver, GivesUpOnAPlayerThatDoesNotAnswer)
{
    if (!std::getenv("KESTROFON_PRIVATE_BUS"))
        GTEST_SKIP() << "only on a private session bus";
    QDBusConnection owner = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "kestrofon-owner");
    ASSERT_TRUE(owner.isConnected());
    ASSERT_TRUE(owner.registerService(CMprisService::kServiceName));
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "kestrofon-other");
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(HandOverEntries(other, {Fixture("mpeg1-l3-cbr128.mp3")}, true, 300).m_outcome,
              SHandOver::EOutcome::NoAnswer);
    EXPECT_GE(clock.elapsed(), 300);
    // What no decoder takes is not handed over at all: nothing waits for the player, and the answer says
    // nothing is left to do there.
    int refused = 0;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(HandOverEntries(other, {Fixture("not-an-mp3.mp3"), "/no/such.mp3"}, true, 300, &refused).Taken());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kestrofon: " + Fixture("not-an-mp3.mp3") + ": not audio that this player can play; not handed to the running player\n" +
                  "kestrofon: /no/such.mp3: file not found or not a regular file; not handed to the running player\n");
    EXPECT_EQ(refused, 2);
    owner.unregisterService(CMprisService::kServiceName);
    QDBusConnection::disconnectFromBus("kestrofon-owner");
    QDBusConnection::disconnectFromBus("kestrofon-other");
}

namespace
{
// A player that answers the hand-over with an error. It answers on a thread of its own: the test's thread
// waits in the call.
class CRefusingPlayer : public QDBusVirtualObject
{
  public:
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                                 QStringLiteral("not now")));
        return true;
    }
    QString introspect(const QString &) const override { return {}; }
};

// Runs the event loop until done says so or seconds have passed.
bool WaitFor(const std::function<bool()> &done, int seconds = 5)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}
} // namespace

// A player that answers, if only with an error, is not said to be silent, and a name with no owner left is
// not waited on.
TEST(HandOver, TellsARefusalFromNoAnswer)
{
    if (!std::getenv("KESTROFON_PRIVATE_BUS"))
        GTEST_SKIP() << "only on a private session bus";
    QDBusConnection owner = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "kestrofon-refusing");
    ASSERT_TRUE(owner.registerService(CMprisService::kServiceName));
    QThread thread;
    CRefusingPlayer player;
    player.moveToThread(&thread);
    thread.start();
    ASSERT_TRUE(owner.registerVirtualObject(CMprisService::kHandOverPath, &player));
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "kestrofon-other");
    QElapsedTimer clock;
    clock.start();
    const SHandOver refused = HandOverEntries(other, {Fixture("mpeg1-l3-cbr128.mp3")}, true, 2000);
    EXPECT_EQ(refused.m_outcome, SHandOver::EOutcome::Refused);
    EXPECT_EQ(refused.m_error, "org.freedesktop.DBus.Error.AccessDenied: not now");
    EXPECT_LT(clock.elapsed(), 1000);
    owner.unregisterObject(CMprisService::kHandOverPath);
    owner.unregisterService(CMprisService::kServiceName);
    QDBusConnection::disconnectFromBus("kestrofon-refusing");
    thread.quit();
    thread.wait();

    clock.restart();
    EXPECT_EQ(HandOverEntries(other, {}, true, 2000).m_outcome, SHandOver::EOutcome::Gone);
    EXPECT_LT(clock.elapsed(), 1000);
    QDBusConnection::disconnectFromBus("kestrofon-other");
}

// A start while the player hangs runs on its own under a name of its own, in the queue for the player's
// name: once the hung player goes, it takes the name, lets its own go and takes over the list file.
TEST(HandOver, APlayerOnItsOwnTakesThePlaceOfOneThatHasGone)
{
    if (!std::getenv("KESTROFON_PRIVATE_BUS"))
        GTEST_SKIP() << "only on a private session bus";
    const QString name = QString::fromLatin1(CMprisService::kServiceName);
    // Held only here: once let go, the connection closes as a killed player's does.
    std::optional<QDBusConnection> hung = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "kestrofon-hung");
    ASSERT_TRUE(hung->registerService(name));
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface *busInterface = bus.interface();
    const QString instance = name + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());

    CDesktopSession session;
    int tookOver = 0;
    session.OnBecameFirst([&tookOver] { ++tookOver; });
    testing::internal::CaptureStderr();
    EXPECT_EQ(session.Start({}, true), CDesktopSession::EStart::Alone);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kestrofon: the running player did not answer within 2 seconds; starting a player of its own\n");
    EXPECT_EQ(busInterface->serviceOwner(instance).value(), bus.baseService());
    EXPECT_EQ(busInterface->serviceOwner(name).value(), hung->baseService());

    testing::internal::CaptureStderr();
    hung.reset();
    QDBusConnection::disconnectFromBus("kestrofon-hung");
    EXPECT_TRUE(WaitFor([&] { return tookOver > 0; }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "kestrofon: the other player has gone; this one takes its place\n");
    EXPECT_EQ(tookOver, 1);
    EXPECT_EQ(busInterface->serviceOwner(name).value(), bus.baseService());
    EXPECT_FALSE(busInterface->isServiceRegistered(instance).value());
    busInterface->unregisterService(name);
}

// A second start hands over its activation token with its files: the running
// player raises and focuses its window.
TEST_F(MprisServiceTest, ASecondStartsTokenRaisesThePlayer)
{
    p.show();
    p.showMinimized();
    QApplication::processEvents();
    service.Activate(QStringLiteral("token-from-the-launcher"));
    QApplication::processEvents();
    EXPECT_FALSE(p.isMinimized());
    EXPECT_TRUE(p.isVisible());
}

// The budget of calls: a burst, then the steady rate, never more than the burst saved up.
TEST(CallBudget, ABurstThenTheSteadyRate)
{
    CCallBudget::Clock::time_point now{};
    CCallBudget budget(10, 3, [&now] { return now; });
    const auto takes = [&budget](int calls) {
        int taken = 0;
        for (int i = 0; i < calls; ++i)
            taken += budget.Take() ? 1 : 0;
        return taken;
    };
    EXPECT_EQ(takes(5), 3);
    now += std::chrono::milliseconds(100); // one call's worth
    EXPECT_EQ(takes(5), 1);
    now += std::chrono::hours(1); // saving up stops at the burst
    EXPECT_EQ(takes(5), 3);
    now += std::chrono::milliseconds(50);
    EXPECT_EQ(takes(1), 0);
    now += std::chrono::milliseconds(50);
    EXPECT_EQ(takes(1), 1);
}

// Each caller spends its own budget; the table of callers stays bounded, forgetting first the callers whose
// budget has filled up again (they lose nothing by it).
TEST(CallBudget, EachCallerHasItsOwnAndTheTableIsBounded)
{
    CCallBudget::Clock::time_point now{};
    CCallerBudgets budgets(10, 3, 4, [&now] { return now; });
    const auto takes = [&budgets](const std::string &caller, int calls) {
        int taken = 0;
        for (int i = 0; i < calls; ++i)
            taken += budgets.Take(caller) ? 1 : 0;
        return taken;
    };
    EXPECT_EQ(takes(":1.1", 10), 3);
    EXPECT_EQ(takes(":1.2", 10), 3) << "another caller is not refused for the first one's calls";
    EXPECT_EQ(takes(":1.1", 1), 0);

    now += std::chrono::seconds(1); // :1.1 and :1.2 full again: the same as new
    EXPECT_EQ(takes(":1.3", 3), 3);
    EXPECT_EQ(takes(":1.4", 3), 3);
    EXPECT_EQ(takes(":1.5", 3), 3);
    EXPECT_LE(budgets.Callers(), 4u);
    // Full of callers still spending: the least recent goes, never the table's bound.
    for (int i = 0; i < 100; ++i)
        budgets.Take(":2." + std::to_string(i));
    EXPECT_LE(budgets.Callers(), 4u);
    EXPECT_EQ(takes(":2.99", 5), 2) << "the latest caller keeps what it spent";
}

// A client flooding the bus with track changes is refused beyond the budget at once; the player keeps
// answering and takes calls again once the flood stops.
TEST(MprisFlood, CallsOverTheBudgetAreRefusedAndThePlayerKeepsAnswering)
{
    if (!std::getenv("KESTROFON_PRIVATE_BUS"))
        GTEST_SKIP() << "only on a private session bus";
    SPlayerHarness h;
    h.SetEntries({Fixture("mpeg1-l3-cbr128.mp3"), Fixture("id3v1-1.mp3")});
    QDBusConnection bus = QDBusConnection::sessionBus();
    CMprisService service(h.Player(), bus);
    ASSERT_TRUE(service.RegisterObjects());
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "kestrofon-flood");
    ASSERT_TRUE(client.isConnected());
    const auto call = [&](const QString &method) {
        return QDBusMessage::createMethodCall(bus.baseService(), QString::fromLatin1(CMprisService::kObjectPath),
                                              QStringLiteral("org.mpris.MediaPlayer2.Player"), method);
    };

    constexpr int kCalls = 2000;
    std::vector<QDBusPendingCall> pending;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kCalls; ++i)
        pending.push_back(client.asyncCall(call(i % 2 ? QStringLiteral("Next") : QStringLiteral("Previous"))));
    int taken = 0;
    int refused = 0;
    for (QDBusPendingCall &reply : pending) {
        while (!reply.isFinished())
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!reply.isError())
            ++taken;
        else if (reply.error().type() == QDBusError::LimitsExceeded)
            ++refused;
    }
    const double seconds = clock.elapsed() / 1000.0;
    EXPECT_EQ(taken + refused, kCalls);
    EXPECT_LE(taken, CDBusCallHolder::kCallBurst + CDBusCallHolder::kCallsPerSecond * seconds + 1);
    EXPECT_GE(taken, CDBusCallHolder::kCallBurst);

    // A moment later, calls are taken again.
    QElapsedTimer pause;
    pause.start();
    while (pause.elapsed() < 100)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    QDBusPendingCall again = client.asyncCall(call(QStringLiteral("Stop")));
    while (!again.isFinished())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(again.isError()) << again.error().message().toStdString();
    QDBusConnection::disconnectFromBus("kestrofon-flood");
}

// Only what reads as a picture is written and named: a bare signature or a header cut short is none.
TEST(CoverArt, OnlyAPictureIsCached)
{
    ScratchDir dir("kestrofon-cover");
    const QString folder = QString::fromStdString(dir.Path("cache"));
    const std::string png = NoisePng();
    const struct {
        const char *what;
        std::string bytes;
        bool named;
    } cases[] = {
        {"a PNG", png, true},
        {"the PNG signature alone", png.substr(0, 8), false},
        {"a PNG cut inside its header", png.substr(0, 20), false},
        {"a JPEG marker alone", std::string("\xff\xd8\xff\xe0", 4), false},
        {"no known kind", "plain text, long enough to be something", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = CoverFile(c.bytes, folder);
        EXPECT_EQ(!file.isEmpty(), c.named);
        if (c.named) {
            EXPECT_EQ(ReadBytes(file.toStdString()), c.bytes);
        }
    }
    EXPECT_EQ(CacheFiles(folder).size(), 1);
}

// A disk that takes only part of the picture (the file size limit here stands for a full disk: the writes
// fail the same way, with no file system to mount) leaves no file, and no name is given.
TEST(CoverArt, APictureTheDiskCannotTakeWholeIsNotNamed)
{
    ScratchDir dir("kestrofon-cover");
    const QString folder = QString::fromStdString(dir.Path("cache"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::string png = NoisePng();
    ASSERT_GT(png.size(), 1000u);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
    for (rlim_t limit : {rlim_t(0), rlim_t(500)}) {
        SCOPED_TRACE(limit);
        rlimit small = before;
        small.rlim_cur = limit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const QString file = CoverFile(png, folder);
        ::setrlimit(RLIMIT_FSIZE, &before);
        EXPECT_TRUE(file.isEmpty()) << file.toStdString() << " holds " << QFileInfo(file).size() << " bytes";
        EXPECT_TRUE(CacheFiles(folder).isEmpty()) << CacheFiles(folder).join(' ').toStdString();
    }
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(CoverFile(png, folder).isEmpty()) << "with room again, the picture is written";
}

// The cache keeps the newest pictures within a count and a size; the one just named stays.
TEST(CoverArt, TheCacheKeepsTheRecentlyUsedWithinItsBounds)
{
    namespace fs = std::filesystem;
    ScratchDir dir("kestrofon-cover");
    const QString folder = QString::fromStdString(dir.Path());
    const auto age = [&](const std::string &name, int hours) {
        fs::last_write_time(dir.Path(name), fs::file_time_type::clock::now() - std::chrono::hours(hours));
    };
    for (int i = 0; i < 10; ++i) { // cover-0 the oldest
        dir.Write("cover-" + std::to_string(i) + ".png", std::string(1000, 'x'));
        age("cover-" + std::to_string(i) + ".png", 20 - i);
    }
    dir.Write("notes.txt", "not the cache's");
    age("notes.txt", 100);

    TrimCoverCache(folder, folder + "/cover-0.png", 4, 1'000'000);
    EXPECT_EQ(CacheFiles(folder), QStringList({"cover-0.png", "cover-7.png", "cover-8.png", "cover-9.png", "notes.txt"}));
    TrimCoverCache(folder, {}, 100, 2500);
    EXPECT_EQ(CacheFiles(folder), QStringList({"cover-8.png", "cover-9.png", "notes.txt"}));
}

// The service trims the cache as it names a track's picture.
TEST_F(MprisServiceTest, ThePlayingTracksPictureIsNamedAndTheCacheTrimmed)
{
    namespace fs = std::filesystem;
    ScratchDir dir("kestrofon-cover");
    const QByteArray before = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(dir.Path()));
    fs::create_directories(dir.Path("kestrofon"));
    for (int i = 0; i < kCoverCacheFiles + 20; ++i) {
        const std::string name = dir.Write("kestrofon/cover-old-" + std::to_string(i) + ".png", "x");
        fs::last_write_time(name, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    h.SetEntries({Fixture("tags/picture.mp3")});
    service.Play();
    QString art;
    for (int i = 0; i < 500 && art.isEmpty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QApplication::processEvents();
        art = service.Metadata().value("mpris:artUrl").toString();
    }
    qputenv("XDG_CACHE_HOME", before);
    ASSERT_FALSE(art.isEmpty());
    const QString file = QUrl(art).toLocalFile();
    EXPECT_TRUE(QFileInfo(file).size() > 8);
    EXPECT_EQ(CacheFiles(QString::fromStdString(dir.Path("kestrofon"))).size(), kCoverCacheFiles);
    EXPECT_TRUE(CacheFiles(QString::fromStdString(dir.Path("kestrofon"))).contains(QFileInfo(file).fileName()));
}

// Each other format's tags and cover reach the metadata as an MP3's do (the player here plays through a
// stand-in, whatever the file holds).
TEST_F(MprisServiceTest, EachFormatsTagsAndCoverReachTheMetadata)
{
    struct SCase {
        const char *file, *title, *artist, *album;
        bool cover;
    };
    const SCase cases[] = {
        {"flac.flac", "Lossless Title", "Flac Artist", "Ripped Album", true},
        {"vorbis.ogg", "Vorbis Title", "Ogg Artist", "Downloaded Album", true},
        {"opus.opus", "Opus Title", "Opus Artist", "Streamed Album", true},
        {"id3.wav", "Wave Title", "Wave Artist", "Studio Album", true},
        {"info.wav", "Info Title", "Info Artist", "Info Album", false},
        {"id3.aiff", "Aiff Title", "Aiff Artist", "Studio Album", true},
        {"aac.m4a", "AAC Title", "Store Artist", "Purchased Album", true},
    };
    ScratchDir dir("kestrofon-cover");
    const QByteArray before = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(dir.Path()));
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = Fixture((std::string("tags/") + c.file).c_str());
        h.SetEntries({path});
        service.Play();
        QVariantMap metadata;
        for (int i = 0; i < 500 && (c.cover ? !metadata.contains("mpris:artUrl") : i < 20); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            QApplication::processEvents();
            metadata = service.Metadata();
        }
        EXPECT_EQ(metadata.value("xesam:title").toString().toStdString(), c.title);
        EXPECT_EQ(metadata.value("xesam:artist").toStringList(), QStringList{QString::fromUtf8(c.artist)});
        EXPECT_EQ(metadata.value("xesam:album").toString().toStdString(), c.album);
        ASSERT_EQ(metadata.contains("mpris:artUrl"), c.cover);
        if (c.cover) {
            const QString art = QUrl(metadata.value("mpris:artUrl").toString()).toLocalFile();
            EXPECT_EQ(QImage(art).size(), QSize(32, 32)) << art.toStdString();
        }
        service.Stop();
    }
    qputenv("XDG_CACHE_HOME", before);
}

namespace
{
// A call from client to the service on bus, waited for; the error's name, empty when it was taken.
QString CallOver(QDBusConnection &client, const QDBusConnection &bus, const QString &interface, const QString &method,
                 const QVariantList &arguments, QVariant *reply = nullptr)
{
    QDBusMessage call = QDBusMessage::createMethodCall(bus.baseService(), QString::fromLatin1(CMprisService::kObjectPath),
                                                       interface, method);
    call.setArguments(arguments);
    QDBusPendingCall pending = client.asyncCall(call);
    while (!pending.isFinished())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (pending.isError())
        return pending.error().name();
    if (reply != nullptr && !pending.reply().arguments().isEmpty())
        *reply = pending.reply().arguments().constFirst();
    return {};
}
} // namespace

// Properties set over the bus: a value of another D-Bus type than the property's is refused with InvalidArgs
// and changes nothing; the right type is taken; reads answer as before.
TEST(MprisBus, PropertySetsAreCheckedForTheirType)
{
    if (!std::getenv("KESTROFON_PRIVATE_BUS"))
        GTEST_SKIP() << "only on a private session bus";
    SPlayerHarness h;
    h.SetEntries({Fixture("mpeg1-l3-cbr128.mp3"), Fixture("id3v1-1.mp3")});
    QDBusConnection bus = QDBusConnection::sessionBus();
    CMprisService service(h.Player(), bus);
    ASSERT_TRUE(service.RegisterObjects());
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "kestrofon-properties");
    ASSERT_TRUE(client.isConnected());
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    const QString player = QString::fromLatin1(CMprisService::kPlayerInterface);
    const auto set = [&](const char *name, const QVariant &value, const QString &interface = {}) {
        return CallOver(client, bus, properties, "Set",
                        {interface.isNull() ? player : interface, QString::fromLatin1(name),
                         QVariant::fromValue(QDBusVariant(value))});
    };
    const QString invalid = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
    const double volume = service.Volume();

    const struct {
        const char *name;
        QVariant value;
        QString error;
    } cases[] = {
        {"Shuffle", QStringLiteral("true"), invalid},
        {"Shuffle", QVariant(int(1)), invalid},
        {"Shuffle", QVariant(uint(1)), invalid},
        {"Volume", QVariant(true), invalid},
        {"Volume", QVariant(int(1)), invalid},
        {"LoopStatus", QVariant(int(3)), invalid},
        {"LoopStatus", QVariant::fromValue(QStringList{"Track"}), invalid},
        {"LoopStatus", QStringLiteral("Sometimes"), invalid},
        {"PlaybackStatus", QStringLiteral("Playing"), QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly")},
        {"NoSuchProperty", QVariant(true), QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + c.value.toString().toStdString() + " (" + c.value.typeName() + ")");
        EXPECT_EQ(set(c.name, c.value).toStdString(), c.error.toStdString());
    }
    EXPECT_FALSE(h.Player().State().m_shuffle);
    EXPECT_EQ(service.LoopStatus(), "None");
    EXPECT_EQ(service.Volume(), volume);
    EXPECT_EQ(set("Fullscreen", QStringLiteral("yes"), "org.mpris.MediaPlayer2").toStdString(), invalid.toStdString());

    // The right types.
    EXPECT_EQ(set("Shuffle", true), "");
    EXPECT_TRUE(h.Player().State().m_shuffle);
    EXPECT_EQ(set("LoopStatus", QStringLiteral("Playlist")), "");
    EXPECT_EQ(service.LoopStatus(), "Playlist");
    EXPECT_EQ(set("Volume", 0.5), "");
    EXPECT_EQ(set("Shuffle", false, QString("")), "") << "an empty interface names the property's own";
    EXPECT_FALSE(h.Player().State().m_shuffle);

    // Reads.
    QVariant got;
    EXPECT_EQ(CallOver(client, bus, properties, "Get", {player, QStringLiteral("LoopStatus")}, &got), "");
    EXPECT_EQ(got.value<QDBusVariant>().variant().toString(), "Playlist");
    EXPECT_EQ(CallOver(client, bus, properties, "Get", {QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Identity")}, &got), "");
    EXPECT_EQ(got.value<QDBusVariant>().variant().toString(), "Kestrofon");
    EXPECT_EQ(CallOver(client, bus, properties, "GetAll", {player}, &got), "");
    const QVariantMap all = qdbus_cast<QVariantMap>(got);
    EXPECT_TRUE(all.contains("Metadata") && all.contains("CanControl") && all.contains("Shuffle")) << all.keys().join(' ').toStdString();
    EXPECT_FALSE(all.contains("objectName"));
    EXPECT_EQ(CallOver(client, bus, properties, "Get", {QStringLiteral("org.example.None"), QStringLiteral("Shuffle")}),
              "org.freedesktop.DBus.Error.UnknownInterface");
    // The interface is described once.
    EXPECT_EQ(CallOver(client, bus, "org.freedesktop.DBus.Introspectable", "Introspect", {}, &got), "");
    EXPECT_EQ(got.toString().count("interface name=\"org.freedesktop.DBus.Properties\""), 1) << got.toString().toStdString();
    QDBusConnection::disconnectFromBus("kestrofon-properties");
}

// Five clients flooding the player with calls spend their own budgets: a polite client among them is answered.
TEST(MprisFlood, FloodingClientsDoNotStarveAPoliteOne)
{
    if (!std::getenv("KESTROFON_PRIVATE_BUS"))
        GTEST_SKIP() << "only on a private session bus";
    SPlayerHarness h;
    h.SetEntries({Fixture("mpeg1-l3-cbr128.mp3"), Fixture("id3v1-1.mp3")});
    QDBusConnection bus = QDBusConnection::sessionBus();
    CMprisService service(h.Player(), bus);
    ASSERT_TRUE(service.RegisterObjects());
    std::vector<QDBusConnection> clients;
    for (int i = 0; i < 6; ++i) {
        clients.push_back(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("kestrofon-client-%1").arg(i)));
        ASSERT_TRUE(clients.back().isConnected());
    }
    QDBusConnection &polite = clients.back();
    const auto call = [&](const char *method) {
        return QDBusMessage::createMethodCall(bus.baseService(), QString::fromLatin1(CMprisService::kObjectPath),
                                              QString::fromLatin1(CMprisService::kPlayerInterface), QString::fromLatin1(method));
    };
    std::vector<std::pair<int, QDBusPendingCall>> flood; // client, call
    std::vector<QDBusPendingCall> answers;
    QElapsedTimer clock;
    clock.start();
    for (int round = 0; round < 300; ++round) {
        for (int i = 0; i < 5; ++i)
            flood.emplace_back(i, clients[i].asyncCall(call(round % 2 ? "Next" : "Previous")));
        if (round % 60 == 59) // a call a second or so, late in each burst of the flood
            answers.push_back(polite.asyncCall(call("PlayPause")));
    }
    int taken[5] = {};
    for (auto &[client, reply] : flood) {
        while (!reply.isFinished())
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        taken[client] += reply.isError() ? 0 : 1;
    }
    // Each flooding client got its own budget's worth, however fast this machine took the calls (a sanitizer
    // build takes them slowly enough that the budget refills meanwhile).
    const double seconds = clock.elapsed() / 1000.0;
    for (int i = 0; i < 5; ++i)
        EXPECT_LE(taken[i], CDBusCallHolder::kCallBurst + CDBusCallHolder::kCallsPerSecond * seconds + 1) << i;
    for (QDBusPendingCall &reply : answers) {
        while (!reply.isFinished())
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_FALSE(reply.isError()) << reply.error().message().toStdString();
    }
    for (int i = 0; i < 6; ++i)
        QDBusConnection::disconnectFromBus(QStringLiteral("kestrofon-client-%1").arg(i));
}
