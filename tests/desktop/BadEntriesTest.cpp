// Entries that are no music files, through every way in (the list file, the
// command line, the hand-over, MPRIS OpenUri), on the real media service: the
// window keeps answering, the player goes on to the next good entry, and the
// list file holds only what it can hold and reads back the same.
#include "app/PlayerTestSupport.h"
#include "desktop/FileExpansion.h"
#include "desktop/MprisService.h"
#include "desktop/OpenFiles.h"
#include "platform/media/AlsaOutput.h"
#include "platform/media/MediaService.h"
#include "platform/media/DecoderRegistry.h"
#include "playlist/ListFormat.h"
#include "playlist/PlaylistModel.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <thread>


// The service as the player makes it: files opened off the window's thread.
static std::unique_ptr<CMediaService> PlayerMediaService()
{
    return std::make_unique<CMediaService>(std::make_unique<CAlsaOutput>(), CMediaService::EOpening::InBackground);
}

namespace
{
// The largest gap between two runs of a 10 ms timer on the window's thread:
// how long the window went without answering.
class CGapMeter
{
  public:
    CGapMeter()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Beat(); });
        m_clock.start();
        m_timer.start();
    }
    qint64 Largest()
    {
        QTest::qWait(30); // the timer's own runs after the last call
        return m_largest;
    }

  private:
    void Beat()
    {
        const qint64 now = m_clock.elapsed();
        m_largest = std::max(m_largest, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_largest = 0;
};

struct SEntry {
    std::string name;
    std::string path;
};

// Every kind of bad entry, made in a scratch folder, and a good track whose
// name holds CR LF.
struct SBadEntries {
    ScratchDir dir{"kestrofon-bad-entries"};
    std::vector<SEntry> bad;
    std::string good;
    std::string nul;
    int socketFd = -1;

    SBadEntries()
    {
        good = dir.Path("good\r\nname.mp3");
        WriteBytes(good, ReadBytes(Fixture("mpeg1-l3-cbr128.mp3")));
        nul = dir.Path("ok.mp3") + std::string(1, '\0') + ".txt";
        const std::string fifo = dir.Path("fifo.mp3");
        EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const std::string socket = dir.Path("socket.mp3");
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
        EXPECT_EQ(::bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        const std::string sparse = dir.Path("sparse-4g.mp3");
        WriteBytes(sparse, "");
        EXPECT_EQ(::truncate(sparse.c_str(), std::int64_t(4) << 30), 0);
        std::string junk(4 << 20, '\0');
        std::mt19937 random(28);
        for (char &c : junk)
            c = static_cast<char>(random());
        const std::string junkPath = dir.Path("junk.mp3");
        WriteBytes(junkPath, junk);
        const std::string folder = dir.Path("folder.mp3");
        ::mkdir(folder.c_str(), 0700);
        bad = {{"folder", folder},
               {"/dev/zero", "/dev/zero"},
               {"/dev/urandom", "/dev/urandom"},
               {"FIFO", fifo},
               {"socket", socket},
               {"/proc/self/fd/0", "/proc/self/fd/0"},
               {"/proc/self/status", "/proc/self/status"},
               {"/sys file", "/sys/kernel/uevent_seqnum"},
               {"4 GB sparse", sparse},
               {"4 MB junk", junkPath}};
    }
    ~SBadEntries()
    {
        if (socketFd >= 0)
            ::close(socketFd);
    }
    std::vector<std::string> All() const
    {
        std::vector<std::string> all;
        for (const SEntry &e : bad)
            all.push_back(e.path);
        all.push_back(nul);
        all.push_back(good);
        return all;
    }
};

std::string FileUri(const std::string &path)
{
    return "file://" + QByteArray::fromStdString(path).toPercentEncoding("/").toStdString();
}

// The position ticks, driven by hand, until the good entry plays.
bool TickUntilPlaying(CPlayerDlg &p, const std::string &path)
{
    for (int i = 0; i < 40 && !(p.State().m_playing && p.State().m_currentPath == path); ++i) {
        QTest::qWait(5);
        p.OnTick(CPlayerDlg::kTimerPosition);
    }
    return p.State().m_playing && p.State().m_currentPath == path;
}

void ExpectListFileHoldsOnlyEntries(const std::string &listFile, const CPlaylistModel &list, const std::string &way)
{
    const std::string content = ReadBytes(listFile);
    EXPECT_EQ(content.find('\0'), std::string::npos) << way;
    EXPECT_NE(content.find("good%0D%0Aname.mp3"), std::string::npos) << way; // the CR LF name as a URI
    const ListFileEntries back = ParseListFile(content, "/");
    ASSERT_EQ(back.Count(), static_cast<size_t>(list.GetCount())) << way;
    for (size_t i = 0; i < back.Count(); ++i)
        EXPECT_EQ(back.Entry(i), list.GetEntryText(static_cast<int>(i))) << way << " entry " << i;
}
} // namespace

TEST(BadEntries, EveryWayInEveryBadEntry)
{
    SBadEntries bad;
    enum class EWay { ListFile, CommandLine, HandOver, OpenUri };
    const std::pair<EWay, const char *> ways[] = {{EWay::ListFile, "list file"},
                                                  {EWay::CommandLine, "command line"},
                                                  {EWay::HandOver, "hand-over"},
                                                  {EWay::OpenUri, "MPRIS OpenUri"}};
    for (const auto &[way, wayName] : ways) {
        SPlayerHarness h(SPlayerHarness::ELink::Port, PlayerMediaService());
        CPlayerDlg &p = h.Player();
        CMprisService service{p, QDBusConnection(QStringLiteral("kestrofon-no-bus"))};
        std::vector<std::string> entries = bad.All();
        if (way == EWay::ListFile) {
            std::string content;
            for (const std::string &entry : entries)
                content += (entry == bad.good ? FileUri(entry) : entry) + "\r\n";
            WriteBytes(h.m_listDir.Path("MP3List.m3u"), content);
        }
        p.OnInitDialog();
        p.show();
        CGapMeter gaps;
        switch (way) {
        case EWay::ListFile:
            p.PlayCurrent();
            break;
        case EWay::CommandLine: {
            std::erase(entries, bad.nul); // no argument can hold a NUL byte
            const SExpandedPaths found = ExpandPaths(entries);
            OpenEntries(p, found.m_entries, true);
            break;
        }
        case EWay::HandOver:
            service.Open(entries, true);
            break;
        case EWay::OpenUri:
            for (const std::string &entry : entries) {
                const QString problem = service.OpenUri(QString::fromStdString(FileUri(entry)));
                // Refused before it reaches the list: the track that plays goes on.
                const bool refused = entry != bad.good;
                EXPECT_EQ(problem.isEmpty(), !refused) << entry << ": " << problem.toStdString();
                QTest::qWait(1);
            }
            break;
        }
        EXPECT_TRUE(TickUntilPlaying(p, bad.good)) << wayName << ": " << p.State().m_currentPath;
        EXPECT_NEAR(p.State().m_trackLength, 1.0, 0.1) << wayName;
        EXPECT_EQ(p.State().m_scrollTitle, "Test Tone") << wayName; // its ID3v2 title
        const qint64 gap = gaps.Largest();
        std::printf("%-14s largest gap of the window's thread: %lld ms\n", wayName, static_cast<long long>(gap));
        EXPECT_LT(gap, 5000) << wayName; // answers at all; the 100 ms goal is the bench's
        for (int i = 0; i < h.List().GetCount(); ++i)
            EXPECT_EQ(h.List().GetEntryText(i).find('\0'), std::string::npos) << wayName;
        if (way == EWay::ListFile) { // the file as it came holds the NUL line; what the player writes does not
            ASSERT_TRUE(p.PlaylistWindow()->Store().SaveListFile());
        }
        ExpectListFileHoldsOnlyEntries(h.m_listDir.Path("MP3List.m3u"), h.List(), wayName);
        // Read back at the next start, the list is the same.
        if (way == EWay::HandOver) {
            const std::string saved = ReadBytes(h.m_listDir.Path("MP3List.m3u"));
            p.PlaylistWindow()->Store().LoadListFile();
            EXPECT_EQ(FormatListFile(h.List().GetEntries()), saved);
        }
    }
}

// Each bad entry alone: opening it is the failure path, measured.
TEST(BadEntries, OpeningOneStallsTheWindowNoLongerThanAnyFile)
{
    SBadEntries bad;
    SPlayerHarness h(SPlayerHarness::ELink::Port, PlayerMediaService());
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    for (const SEntry &entry : bad.bad) {
        h.SetEntries({entry.path, bad.good});
        CGapMeter gaps;
        QElapsedTimer clock;
        clock.start();
        p.PlayCurrent();
        const qint64 open = clock.elapsed();
        EXPECT_EQ(p.State().m_trackLength, 0.0f) << entry.name; // cannot be played
        EXPECT_TRUE(TickUntilPlaying(p, bad.good)) << entry.name;
        const qint64 gap = gaps.Largest();
        std::printf("%-18s open %lld ms, largest gap %lld ms\n", entry.name.c_str(), static_cast<long long>(open),
                    static_cast<long long>(gap));
        EXPECT_LT(gap, 5000) << entry.name;
        p.StopTrack();
    }
}

// A track on a slow disk or file system, or hours long: its open takes seconds. The window answers meanwhile,
// the ticks do not take the unknown length for the end, and the track plays once it is open.
TEST(BadEntries, OpeningOneThatTakesSecondsLeavesTheWindowAnswering)
{
    SBadEntries bad;
    const std::string slow = bad.dir.Copy(Fixture("long-cbr128.mp3"), "slow.mp3");
    auto opener = [slow](const std::string &path, std::unique_ptr<IDecoder> &decoder, const std::atomic<bool> *cancel) {
        for (int i = 0; path == slow && i < 150 && !(cancel != nullptr && *cancel); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return OpenDecoder(path, decoder, cancel);
    };
    SPlayerHarness h(SPlayerHarness::ELink::Port,
                     std::make_unique<CMediaService>(std::make_unique<CAlsaOutput>(),
                                                     CMediaService::EOpening::InBackground, opener));
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    h.SetEntries({slow, bad.good});
    CGapMeter gaps;
    QElapsedTimer clock;
    clock.start();
    p.PlayCurrent();
    const qint64 open = clock.elapsed();
    EXPECT_TRUE(p.State().m_trackLengthPending);
    for (int i = 0; i < 3; ++i) {
        QTest::qWait(100);
        p.OnTick(CPlayerDlg::kTimerPosition);
        EXPECT_EQ(p.State().m_currentPath, slow) << "tick " << i;
    }
    for (int i = 0; i < 100 && p.State().m_trackLengthPending; ++i) {
        QTest::qWait(50);
        p.OnTick(CPlayerDlg::kTimerPosition);
    }
    EXPECT_FALSE(p.State().m_trackLengthPending);
    EXPECT_GT(p.State().m_trackLength, 1.0f);
    EXPECT_TRUE(p.State().m_playing);
    EXPECT_EQ(p.State().m_currentPath, slow);
    const qint64 gap = gaps.Largest();
    std::printf("%-18s open %lld ms, largest gap %lld ms\n", "1.5 s open", static_cast<long long>(open),
                static_cast<long long>(gap));
    EXPECT_LT(gap, 1000);
    p.StopTrack();
}

// The error of a refused OpenUri reaches the caller over the bus.
TEST(HandOver, OpenUriRefusalsReachTheCaller)
{
    if (!std::getenv("KESTROFON_PRIVATE_BUS"))
        GTEST_SKIP() << "only on a private session bus";
    SPlayerHarness h;
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "kestrofon-served");
    ASSERT_TRUE(bus.isConnected());
    {
        CMprisService service{h.Player(), bus};
        ASSERT_TRUE(service.RegisterObjects());
        QDBusConnection caller = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "kestrofon-caller");
        const QString uris[] = {"http://example.org/a.mp3", "", "file:relative.mp3", "file:///", "file:///a%00b.mp3",
                                "file:///" + QString(1 << 20, 'a')};
        for (const QString &uri : uris) {
            QDBusMessage message = QDBusMessage::createMethodCall(bus.baseService(), CMprisService::kObjectPath,
                                                                  "org.mpris.MediaPlayer2.Player", "OpenUri");
            message << uri;
            QDBusPendingCall call = caller.asyncCall(message);
            while (!call.isFinished())
                QTest::qWait(5);
            const QDBusMessage reply = call.reply();
            EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << uri.left(40).toStdString();
            EXPECT_EQ(reply.errorName(), "org.freedesktop.DBus.Error.InvalidArgs") << uri.left(40).toStdString();
        }
        EXPECT_EQ(h.List().GetCount(), 0);
        QDBusConnection::disconnectFromBus("kestrofon-caller");
    }
    QDBusConnection::disconnectFromBus("kestrofon-served");
}
