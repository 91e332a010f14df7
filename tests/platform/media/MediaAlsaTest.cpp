// The media service on ALSA's "default" device, served by the test sound server: real playback, the position
// it reports, a sound server that goes away mid-play, and resources over many cycles.
#include "MediaTestSupport.h"

#include "platform/media/MediaCodes.h"
#include "platform/media/MediaService.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace std::chrono_literals;

namespace
{

bool WaitForMode(CMediaService &service, int mode, std::chrono::milliseconds timeout)
{
    return WaitUntil([&] { return service.Mode() == mode; }, timeout);
}

} // namespace

TEST(MediaAlsa, PlaysPausesSeeksAndEndsOnTheDefaultDevice)
{
    ScratchDir dir("kestrofon-media");
    const std::string path = dir.Copy(FixturePath("long-vbr.mp3"), "a track \xe9.mp3");
    CMediaService service;
    CNoticeRecorder notices;
    ASSERT_EQ(Send(service, "play mpeg from 0"), kMediaErrNotOpen);
    ASSERT_EQ(Send(service, OpenCommand(path)), kMediaOk);
    EXPECT_EQ(Send(service, OpenCommand(path)), kMediaErrAlreadyOpen);
    const long length = StatusMs(service, "length");
    EXPECT_EQ(length, 10031);

    ASSERT_EQ(Send(service, "play mpeg from 0 notify", &notices), kMediaOk);
    EXPECT_EQ(service.Mode(), kMediaModePlaying);
    ASSERT_TRUE(WaitUntil([&] { return StatusMs(service, "position") >= 300; }, 3s));

    ASSERT_EQ(Send(service, "pause mpeg"), kMediaOk);
    const long held = StatusMs(service, "position");
    usleep(200 * 1000);
    EXPECT_EQ(StatusMs(service, "position"), held);
    ASSERT_EQ(Send(service, "resume mpeg"), kMediaOk);
    EXPECT_GE(StatusMs(service, "position"), held);
    EXPECT_TRUE(WaitUntil([&] { return StatusMs(service, "position") > held + 100; }, 3s));

    ASSERT_EQ(Send(service, "play mpeg from 9700\tnotify", &notices), kMediaOk);
    EXPECT_GE(StatusMs(service, "position"), 9700);
    ASSERT_TRUE(WaitForMode(service, kMediaModeStopped, 5s));
    EXPECT_EQ(StatusMs(service, "position"), length);
    EXPECT_EQ(notices.WaitFor(2, 1s), (std::vector<int>{kMediaNotifySuperseded, kMediaNotifySuccessful}));

    ASSERT_EQ(Send(service, "play mpeg from 2000"), kMediaOk);
    ASSERT_EQ(Send(service, "stop mpeg"), kMediaOk);
    const long stopped = StatusMs(service, "position");
    EXPECT_GE(stopped, 2000);
    EXPECT_LT(stopped, 3000);
    usleep(100 * 1000);
    EXPECT_EQ(StatusMs(service, "position"), stopped);
    EXPECT_EQ(Send(service, "close mpeg"), kMediaOk);
    EXPECT_EQ(Send(service, "status mpeg position"), kMediaErrNotOpen);
}

// On a sound server that keeps time like a device the position follows the clock from the first moment: a
// second after play it reads a second, within 150 ms, measured against the time that really passed. A
// machine under heavy load can starve the sound server itself for a moment, so the best of three plays
// counts; a server that renders ahead of real time (the position stuck near its start for over a second)
// fails all three.
TEST(MediaAlsa, ThePositionFollowsTheClockFromTheStart)
{
    CMediaService service;
    ASSERT_EQ(Send(service, OpenCommand(FixturePath("long-cbr128.mp3"))), kMediaOk);
    long best = -1;
    std::string seen;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int result = Send(service, "play mpeg from 0");
        ASSERT_TRUE(result == kMediaOk || result == kMediaErrTimeout) << result;
        const auto start = std::chrono::steady_clock::now();
        usleep(1000 * 1000);
        const long position = StatusMs(service, "position");
        const long elapsed = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        seen += " " + std::to_string(position) + "/" + std::to_string(elapsed);
        if (best < 0 || std::labs(position - elapsed) < best)
            best = std::labs(position - elapsed);
        if (best <= 150)
            break;
        const int stopped = Send(service, "stop mpeg");
        ASSERT_TRUE(stopped == kMediaOk || stopped == kMediaErrTimeout) << stopped;
    }
    EXPECT_LE(best, 150) << "position/elapsed ms:" << seen;
    EXPECT_EQ(Send(service, "close mpeg"), kMediaOk);
}

TEST(MediaAlsa, ASoundServerThatStopsMidPlayEndsThePlayWithoutAHang)
{
    CPrivateSoundServer server;
    if (!server.Started())
        GTEST_SKIP() << "no pulseaudio to start";
    CMediaService service;
    CNoticeRecorder notices;
    ASSERT_EQ(Send(service, OpenCommand(FixturePath("long-cbr128.mp3"))), kMediaOk);
    ASSERT_EQ(Send(service, "play mpeg from 0 notify", &notices), kMediaOk);
    ASSERT_TRUE(WaitUntil([&] { return StatusMs(service, "position") >= 200; }, 3s));

    server.Stop(SIGTERM);
    ASSERT_TRUE(WaitForMode(service, kMediaModeStopped, 5s));
    EXPECT_EQ(notices.WaitFor(1, 1s), std::vector<int>{kMediaNotifyFailure});
    EXPECT_EQ(service.Status().error, kMediaErrOutput) << "the player must see why it stopped";
    // Later commands still answer; with no server, play cannot open the output.
    EXPECT_EQ(StatusMs(service, "length"), 10031);
    EXPECT_EQ(StatusMs(service, "position"), 10031);
    EXPECT_EQ(Send(service, "play mpeg from 0"), kMediaErrOutput);
    EXPECT_EQ(Send(service, "pause mpeg"), kMediaOk);

    // A server that comes back is played through at the next play.
    CPrivateSoundServer again;
    ASSERT_TRUE(again.Started());
    EXPECT_EQ(Send(service, "play mpeg from 0"), kMediaOk);
    EXPECT_TRUE(WaitUntil([&] { return StatusMs(service, "position") >= 300; }, 5s));
    EXPECT_EQ(service.Status().error, kMediaOk);
    EXPECT_EQ(Send(service, "close mpeg"), kMediaOk);
}

// A sound server that stops answering (stopped, not gone) holds no command for long: each fails in time
// with its own code, the service's end does not wait for it, and once the server answers again a new
// service plays through it.
TEST(MediaAlsa, ASoundServerThatHangsHoldsNoCommandAndNoExit)
{
    CPrivateSoundServer server;
    if (!server.Started())
        GTEST_SKIP() << "no pulseaudio to start";
    const std::string open = OpenCommand(FixturePath("long-cbr128.mp3"));
    auto timed = [](auto &&call) {
        const auto start = std::chrono::steady_clock::now();
        call();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    };
    // Far below the minute a hung server held every command before, and above the half second a command
    // may take, so that a loaded machine does not fail it.
    constexpr auto kHold = 1500ms;
    auto service = std::make_unique<CMediaService>();
    ASSERT_EQ(Send(*service, open), kMediaOk);
    ASSERT_EQ(Send(*service, "play mpeg from 0"), kMediaOk);
    ASSERT_TRUE(WaitUntil([&] { return StatusMs(*service, "position") >= 200; }, 3s));

    ASSERT_EQ(server.Signal(SIGSTOP), 0);
    for (const char *command : {"pause mpeg", "resume mpeg", "stop mpeg", "play mpeg from 1000", "close mpeg"}) {
        int result = -1;
        EXPECT_LT(timed([&] { result = Send(*service, command); }), kHold) << command;
        EXPECT_TRUE(result == kMediaOk || result == kMediaErrTimeout) << command << ": " << result;
        EXPECT_LT(timed([&] { StatusMs(*service, "position"); }), kHold) << command;
    }
    // Open after a close that could not finish: a fresh output; its play cannot reach the server either.
    int result = -1;
    EXPECT_LT(timed([&] { result = Send(*service, open); }), kHold);
    EXPECT_EQ(result, kMediaOk);
    EXPECT_LT(timed([&] { result = Send(*service, "play mpeg from 0"); }), kHold);
    EXPECT_TRUE(result == kMediaErrTimeout || result == kMediaErrOutput) << result;
    EXPECT_LT(timed([&] { service.reset(); }), 2000ms);

    ASSERT_EQ(server.Signal(SIGCONT), 0);
    CMediaService again;
    ASSERT_EQ(Send(again, open), kMediaOk);
    ASSERT_EQ(Send(again, "play mpeg from 0"), kMediaOk);
    EXPECT_TRUE(WaitUntil([&] { return StatusMs(again, "position") >= 300; }, 5s));
    EXPECT_EQ(Send(again, "close mpeg"), kMediaOk);
}

// The same service plays on once a hung server answers again: a device let go of while stuck catches up
// on its own output and ends, and neither it nor its late commands touch the device opened after it.
TEST(MediaAlsa, AServiceWhoseServerHungPlaysOnOnceItAnswers)
{
    CPrivateSoundServer server;
    if (!server.Started())
        GTEST_SKIP() << "no pulseaudio to start";
    const std::string open = OpenCommand(FixturePath("long-cbr128.mp3"));
    CMediaService service;
    ASSERT_EQ(Send(service, open), kMediaOk);
    ASSERT_EQ(Send(service, "play mpeg from 0"), kMediaOk);
    ASSERT_TRUE(WaitUntil([&] { return StatusMs(service, "position") >= 200; }, 3s));

    ASSERT_EQ(server.Signal(SIGSTOP), 0);
    for (const char *command : {"stop mpeg", "play mpeg from 1000", "close mpeg"}) {
        const int result = Send(service, command);
        EXPECT_TRUE(result == kMediaOk || result == kMediaErrTimeout) << command << ": " << result;
    }
    // A second device while the first is still stuck: its play cannot reach the server either.
    ASSERT_EQ(Send(service, open), kMediaOk);
    const int stuckPlay = Send(service, "play mpeg from 0");
    EXPECT_TRUE(stuckPlay == kMediaErrTimeout || stuckPlay == kMediaErrOutput) << stuckPlay;
    const int stuckClose = Send(service, "close mpeg");
    EXPECT_TRUE(stuckClose == kMediaOk || stuckClose == kMediaErrTimeout) << stuckClose;
    ASSERT_EQ(server.Signal(SIGCONT), 0);

    // Each of several tracks opens, plays and closes on the server again.
    for (int track = 0; track < 3; ++track) {
        ASSERT_EQ(Send(service, open), kMediaOk) << track;
        ASSERT_EQ(Send(service, "play mpeg from 0"), kMediaOk) << track;
        EXPECT_TRUE(WaitUntil([&] { return StatusMs(service, "position") >= 300; }, 5s)) << track;
        EXPECT_EQ(service.Mode(), kMediaModePlaying) << track;
        EXPECT_EQ(Send(service, "close mpeg"), kMediaOk) << track;
    }
}

TEST(MediaAlsa, ManyCyclesLeaveNoThreadsOrDescriptorsBehind)
{
    CMediaService service;
    const std::string open = OpenCommand(FixturePath("mpeg1-l3-cbr128.mp3"));
    auto cycle = [&] { PlayCycle(service, open); };
    for (int i = 0; i < 5; ++i)
        cycle();
    const int threads = CountThreads();
    const int fds = CountOpenFds();
    for (int i = 0; i < 200; ++i) {
        cycle();
        if (HasFatalFailure())
            return;
    }
    EXPECT_TRUE(WaitUntil([&] { return CountThreads() == threads; }, 2s)) << CountThreads() << " against " << threads;
    EXPECT_EQ(CountOpenFds(), fds);
}
