// The media service on ALSA's "default" device, served by the test sound server: real playback, the position
// it reports, a sound server that goes away mid-play, and resources over many cycles.
#include "MediaTestSupport.h"

#include "platform/media/MediaCodes.h"
#include "platform/media/MediaService.h"

#include <gtest/gtest.h>

#include <csignal>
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
    // Later commands still answer; with no server, play cannot open the output.
    EXPECT_EQ(StatusMs(service, "length"), 10031);
    EXPECT_EQ(StatusMs(service, "position"), 10031);
    EXPECT_EQ(Send(service, "play mpeg from 0"), kMediaErrOutput);
    EXPECT_EQ(Send(service, "pause mpeg"), kMediaOk);
    EXPECT_EQ(Send(service, "close mpeg"), kMediaOk);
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
    EXPECT_EQ(CountThreads(), threads);
    EXPECT_EQ(CountOpenFds(), fds);
}
