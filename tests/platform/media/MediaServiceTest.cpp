// The media service over the capture and discarding outputs: every command and its errors, exact lengths,
// sample-accurate seeks, pause and stop, notices, faults of the file and the output, and resource use.
#include "MediaTestSupport.h"

#include "platform/media/CaptureOutput.h"
#include "platform/media/MediaCodes.h"
#include "platform/media/MediaService.h"
#include "platform/media/NullOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace
{

// A service together with a view into its output, so that a test can send commands at one end and
// read what was heard at the other. The raw pointer is good only while the service lives.
struct SCaptured {
    std::unique_ptr<CMediaService> service;
    CCaptureOutput *output = nullptr; // owned by the service
};

SCaptured MakeService(CCaptureOutput::SOptions options = {})
{
    auto output = std::make_unique<CCaptureOutput>(options);
    SCaptured s;
    // The pointer has to be taken before the move on the next line, which leaves the local
    // unique_ptr empty.
    s.output = output.get();
    s.service = std::make_unique<CMediaService>(std::move(output));
    return s;
}

// For tests that act on a play while it is still running: the output keeps time with the clock and
// holds 100 ms, so there is a middle to pause, stop or lose.
CCaptureOutput::SOptions RealTime()
{
    CCaptureOutput::SOptions options;
    options.realTime = true;
    options.bufferMs = 100;
    return options;
}

bool WaitForMode(CMediaService &service, int mode, std::chrono::milliseconds timeout)
{
    return WaitUntil([&] { return service.Mode() == mode; }, timeout);
}

// The first frame at or after the given time, rounded up. At 44100 Hz, 1 ms is 44.1 frames and
// gives 45; turned back into milliseconds with the fraction cut, frame 45 reads 1 again, where
// frame 44 would read 0. The cast keeps the product in 64 bits where long has only 32.
std::int64_t FrameOf(long ms, unsigned rate)
{
    return (static_cast<std::int64_t>(ms) * rate + 999) / 1000;
}

} // namespace

TEST(MediaService, CommandsWithoutAnOpenDeviceFailAndChangeNothing)
{
    SCaptured s = MakeService();
    for (const char *command : {"play mpeg from 0 notify", "pause mpeg", "resume mpeg", "stop mpeg", "close mpeg",
                                "status mpeg length", "status mpeg position"}) {
        // Filled beforehand, so that the empty reply checked below must have been written by the
        // failing call.
        char reply[16] = "junk";
        EXPECT_EQ(SendMediaCommand(*s.service, command, reply, sizeof reply, nullptr), kMediaErrNotOpen) << command;
        EXPECT_STREQ(reply, "") << command;
    }
    EXPECT_EQ(s.service->Mode(), kMediaModeNotOpen);
    // Even the refused play did not get as far as opening the output.
    EXPECT_EQ(s.output->OpenCount(), 0);
    // Malformed texts are answered before the device is looked at.
    EXPECT_EQ(Send(*s.service, "stop cdaudio"), kMediaErrUnknownDevice);
    EXPECT_EQ(Send(*s.service, "eject mpeg"), kMediaErrUnrecognizedCommand);
}

TEST(MediaService, LengthIsExactAndPlayingHandsOverEveryDecodedSample)
{
    // CBR with and without an Info header, VBR without a Xing header, every layer and MPEG version, a file
    // cut short: the length is what a decode from the start yields, and play gives exactly those samples.
    const char *files[] = {"long-cbr128.mp3",     "long-vbr.mp3",     "mpeg1-l3-cbr128.mp3", "mpeg1-l3-vbr.mp3",
                           "mpeg1-l2-cbr192.mp2", "mpeg2-l3-16k.mp3", "mpeg25-l3-8k.mp3",    "mpeg1-l1-crc.mp3",
                           "truncated.mp3",       "mpeg1-l3-free.mp3"};
    for (const char *name : files) {
        SCOPED_TRACE(name);
        const std::string path = FixturePath(name);
        if (!std::filesystem::exists(path))
            continue; // a fixture another part of the project may not have made yet
        const SDecoded reference = DecodeReference(path);
        // With an empty reference the comparisons below could pass although nothing was decoded.
        ASSERT_GT(reference.Frames(), 0u);
        SCaptured s = MakeService();
        CNoticeRecorder notices;
        ASSERT_EQ(Send(*s.service, OpenCommand(path)), kMediaOk);
        EXPECT_EQ(s.service->Mode(), kMediaModeStopped);
        EXPECT_EQ(StatusMs(*s.service, "length"), reference.LengthMs());
        EXPECT_EQ(StatusMs(*s.service, "position"), 0);

        ASSERT_EQ(Send(*s.service, "play mpeg from 0 notify", &notices), kMediaOk);
        // The capture may be read as a whole only after the play has ended; before that it would
        // hold just the part heard so far.
        ASSERT_TRUE(WaitForMode(*s.service, kMediaModeStopped, 5s));
        EXPECT_EQ(s.output->Rate(), reference.rate);
        EXPECT_EQ(s.output->Channels(), reference.channels);
        const std::vector<std::int16_t> heard = s.output->Heard();
        EXPECT_EQ(heard.size(), reference.samples.size());
        EXPECT_EQ(MaxDifference(heard, reference.samples, 0), 0);
        EXPECT_EQ(StatusMs(*s.service, "position"), reference.LengthMs());
        // The wait allows for a notice that arrives a little after the mode has changed to
        // stopped.
        EXPECT_EQ(notices.WaitFor(1, 2s), std::vector<int>{kMediaNotifySuccessful});
        EXPECT_EQ(Send(*s.service, "close mpeg"), kMediaOk);
        EXPECT_EQ(s.service->Mode(), kMediaModeNotOpen);
        // Close shuts the output but does not destroy it, so the pointer can still be asked here.
        EXPECT_FALSE(s.output->IsOpen());
    }
}

TEST(MediaService, PlayFromSeeksToTheSample)
{
    for (const char *name : {"long-cbr128.mp3", "long-vbr.mp3"}) {
        SCOPED_TRACE(name);
        const std::string path = FixturePath(name);
        const SDecoded reference = DecodeReference(path);
        SCaptured s = MakeService();
        ASSERT_EQ(Send(*s.service, OpenCommand(path)), kMediaOk);
        const long length = StatusMs(*s.service, "length");
        // The start, an odd place early on, the middle and the last millisecond. The order makes
        // the plays seek on one open device, each after the previous play has run to the end.
        for (long from : {0L, 1L, 4321L, 5000L, 9999L, length - 1}) {
            SCOPED_TRACE(from);
            // The output gathers samples across plays, so without this the next comparison would
            // begin with the previous start's audio.
            s.output->ClearHeard();
            ASSERT_EQ(Send(*s.service, "play mpeg from " + std::to_string(from)), kMediaOk);
            ASSERT_TRUE(WaitForMode(*s.service, kMediaModeStopped, 5s));
            const std::vector<std::int16_t> heard = s.output->Heard();
            // Samples are interleaved, so the frame is multiplied by the channel count: at 44100
            // Hz in stereo a start of 1 ms is frame 45, and the comparison begins at sample 90 of
            // the reference.
            const std::size_t offset = static_cast<std::size_t>(FrameOf(from, reference.rate)) * reference.channels;
            // The count has to match exactly, since a seek that landed one frame off would show
            // here as one frame too many or too few.
            EXPECT_EQ(heard.size(), reference.samples.size() - offset);
            // Bit-exact but for rounding in the decoder's filters: an error of one sample would show as
            // thousands.
            EXPECT_LE(MaxDifference(heard, reference.samples, offset), 4);
            EXPECT_EQ(StatusMs(*s.service, "position"), length);
        }
    }
}

TEST(MediaService, PlayAtOrPastTheEndEndsAtOnceAtTheLength)
{
    SCaptured s = MakeService(RealTime());
    CNoticeRecorder notices;
    ASSERT_EQ(Send(*s.service, OpenCommand(FixturePath("long-cbr128.mp3"))), kMediaOk);
    const long length = StatusMs(*s.service, "length");
    // The exact end, just past it, and the largest start that the command text can carry.
    for (long from : {length, length + 1, 2147483647L}) {
        ASSERT_EQ(Send(*s.service, "play mpeg from " + std::to_string(from) + " notify", &notices), kMediaOk);
        // Read without waiting: there is nothing to play, so the device is already stopped when
        // the command returns.
        EXPECT_EQ(s.service->Mode(), kMediaModeStopped);
        EXPECT_EQ(StatusMs(*s.service, "position"), length);
    }
    // The three notices are also there without a wait, each a success although no frame was heard.
    EXPECT_EQ(notices.Notices(), std::vector<int>(3, kMediaNotifySuccessful));
    EXPECT_EQ(s.output->HeardFrames(), 0u);
}

TEST(MediaService, PauseFreezesThePositionAndResumeContinuesFromTheSameSample)
{
    const std::string path = FixturePath("mpeg1-l3-cbr128.mp3");
    const SDecoded reference = DecodeReference(path);
    SCaptured s = MakeService(RealTime());
    ASSERT_EQ(Send(*s.service, OpenCommand(path)), kMediaOk);
    EXPECT_EQ(Send(*s.service, "pause mpeg"), kMediaOk); // stopped: no effect
    EXPECT_EQ(Send(*s.service, "resume mpeg"), kMediaOk);
    EXPECT_EQ(s.service->Mode(), kMediaModeStopped);
    ASSERT_EQ(Send(*s.service, "play mpeg from 0 notify"), kMediaOk);

    long last = 0;
    for (int round = 0; round < 2; ++round) {
        // Measured from the last pause, so each round needs at least 200 ms of new audio. The
        // pauses fall at 200 ms or later and then at 400 ms or later, which leaves part of the
        // one-second track for the final run to the end.
        ASSERT_TRUE(WaitUntil([&] { return StatusMs(*s.service, "position") >= last + 200; }, 3s));
        ASSERT_EQ(Send(*s.service, "pause mpeg"), kMediaOk);
        EXPECT_EQ(s.service->Mode(), kMediaModePaused);
        const long held = StatusMs(*s.service, "position");
        // The position is what the output has played out, to the frame.
        EXPECT_EQ(held, static_cast<long>(s.output->HeardFrames() * 1000 / reference.rate));
        // Longer than the 100 ms the output holds, so a pause that let the buffer drain would move
        // the position and be noticed.
        usleep(150 * 1000);
        EXPECT_EQ(StatusMs(*s.service, "position"), held);
        // Pausing a paused device succeeds and moves nothing.
        EXPECT_EQ(Send(*s.service, "pause mpeg"), kMediaOk);
        EXPECT_EQ(StatusMs(*s.service, "position"), held);
        ASSERT_EQ(Send(*s.service, "resume mpeg"), kMediaOk);
        EXPECT_EQ(s.service->Mode(), kMediaModePlaying);
        EXPECT_GE(StatusMs(*s.service, "position"), held);
        last = held;
    }
    ASSERT_TRUE(WaitForMode(*s.service, kMediaModeStopped, 5s));
    // Heard as one piece: nothing lost or repeated at the pauses.
    const std::vector<std::int16_t> heard = s.output->Heard();
    // A gap at a pause would make the capture shorter and a repeat would make it longer; the
    // sample comparison then finds a slip that leaves the size unchanged.
    EXPECT_EQ(heard.size(), reference.samples.size());
    EXPECT_EQ(MaxDifference(heard, reference.samples, 0), 0);
    EXPECT_EQ(StatusMs(*s.service, "position"), reference.LengthMs());
}

TEST(MediaService, PositionAdvancesWithWhatIsHeardAndStopKeepsIt)
{
    const std::string path = FixturePath("long-vbr.mp3");
    SCaptured s = MakeService(RealTime());
    ASSERT_EQ(Send(*s.service, OpenCommand(path)), kMediaOk);
    const long length = StatusMs(*s.service, "length");
    ASSERT_EQ(Send(*s.service, "play mpeg from 3000"), kMediaOk);
    long previous = StatusMs(*s.service, "position");
    EXPECT_GE(previous, 3000);
    EXPECT_LT(previous, 3500); // no more than the output's buffer, give or take a slow machine
    // About 200 ms of polling. The position may stand still between two reads but must not step
    // back or pass the length; the check after the loop asks that it moved at all.
    for (int i = 0; i < 20; ++i) {
        usleep(10 * 1000);
        const long now = StatusMs(*s.service, "position");
        EXPECT_GE(now, previous);
        EXPECT_LE(now, length);
        previous = now;
    }
    EXPECT_GT(previous, 3000);
    ASSERT_EQ(Send(*s.service, "stop mpeg"), kMediaOk);
    EXPECT_EQ(s.service->Mode(), kMediaModeStopped);
    const long held = StatusMs(*s.service, "position");
    // The position is the start frame plus the frames heard, turned into milliseconds only at the
    // end. Start 3000 is frame 132300; with 13230 more heard the sum is 145530 and reads 3300.
    // Adding the two as milliseconds could lose a fraction in each. It holds because this is the
    // first play on this output, so that nothing heard earlier is counted.
    EXPECT_EQ(held, static_cast<long>((FrameOf(3000, 44100) + static_cast<std::int64_t>(s.output->HeardFrames())) *
                                      1000 / 44100));
    EXPECT_EQ(Send(*s.service, "resume mpeg"), kMediaOk); // stopped, not paused: no effect
    usleep(50 * 1000);
    EXPECT_EQ(s.service->Mode(), kMediaModeStopped);
    EXPECT_EQ(StatusMs(*s.service, "position"), held);

    // A play on a paused device plays from its own position.
    ASSERT_EQ(Send(*s.service, "play mpeg from 1000"), kMediaOk);
    ASSERT_EQ(Send(*s.service, "pause mpeg"), kMediaOk);
    ASSERT_EQ(Send(*s.service, "play mpeg from 8000"), kMediaOk);
    // A new play takes the device out of its pause by itself, with no resume in between.
    EXPECT_EQ(s.service->Mode(), kMediaModePlaying);
    EXPECT_GE(StatusMs(*s.service, "position"), 8000);
}

TEST(MediaService, EachNotifyingPlayGetsOneNotice)
{
    SCaptured s = MakeService(RealTime());
    ASSERT_EQ(Send(*s.service, OpenCommand(FixturePath("long-cbr128.mp3"))), kMediaOk);
    // One recorder for each play that asks for a notice, so that a notice sent to the wrong target
    // shows up. The fourth is handed to commands that must stay silent.
    CNoticeRecorder first, second, third, unasked;

    ASSERT_EQ(Send(*s.service, "play mpeg from 0 notify", &first), kMediaOk);
    ASSERT_EQ(Send(*s.service, "pause mpeg", &unasked), kMediaOk);
    ASSERT_EQ(Send(*s.service, "play mpeg from 100\tnotify", &second), kMediaOk);
    // Read without a wait: by the time the second play returns, the first one's target has been
    // told. The same holds for the stop and the close below, which give the aborted notice
    // instead.
    EXPECT_EQ(first.Notices(), std::vector<int>{kMediaNotifySuperseded});
    ASSERT_EQ(Send(*s.service, "stop mpeg"), kMediaOk);
    EXPECT_EQ(second.Notices(), std::vector<int>{kMediaNotifyAborted});
    ASSERT_EQ(Send(*s.service, "play mpeg from 0", &unasked), kMediaOk); // no "notify": no notice
    // The track is 10031 ms long, so about 41 ms are left and the play ends by itself. It replaces
    // a running play that did not ask for a notice, and that one stays silent.
    ASSERT_EQ(Send(*s.service, "play mpeg from 9990 notify", &third), kMediaOk);
    EXPECT_EQ(third.WaitFor(1, 3s), std::vector<int>{kMediaNotifySuccessful});

    CNoticeRecorder closed;
    ASSERT_EQ(Send(*s.service, "play mpeg from 0 notify", &closed), kMediaOk);
    ASSERT_EQ(Send(*s.service, "close mpeg"), kMediaOk);
    EXPECT_EQ(closed.Notices(), std::vector<int>{kMediaNotifyAborted});
    EXPECT_TRUE(unasked.Notices().empty());

    // Destroying the service sends nothing: its targets may already be gone.
    {
        // The inner block destroys the service while a notifying play is still running; the
        // recorder lives outside it, so a notice sent from the destructor would be seen.
        SCaptured other = MakeService(RealTime());
        ASSERT_EQ(Send(*other.service, OpenCommand(FixturePath("long-cbr128.mp3"))), kMediaOk);
        ASSERT_EQ(Send(*other.service, "play mpeg from 0 notify", &unasked), kMediaOk);
    }
    EXPECT_TRUE(unasked.Notices().empty());
}

TEST(MediaService, RepliesAreCutToTheBuffer)
{
    SCaptured s = MakeService();
    ASSERT_EQ(Send(*s.service, OpenCommand(FixturePath("mpeg1-l3-cbr128.mp3"))), kMediaOk);
    // A caller that wants no reply may pass a null buffer of size 0, and the command still
    // succeeds.
    EXPECT_EQ(SendMediaCommand(*s.service, "status mpeg length", nullptr, 0, nullptr), kMediaOk);
    char reply[8];
    // No NUL is left in the buffer, so the terminator read below must come from the call.
    std::memset(reply, 'x', sizeof reply);
    // Size 1 has room for the terminator alone.
    EXPECT_EQ(SendMediaCommand(*s.service, "status mpeg length", reply, 1, nullptr), kMediaOk);
    EXPECT_STREQ(reply, "");
    // Size 3 holds two characters and the terminator, so "1000" is cut to "10" and the command
    // still reports success.
    EXPECT_EQ(SendMediaCommand(*s.service, "status mpeg length", reply, 3, nullptr), kMediaOk);
    EXPECT_STREQ(reply, "10");
    EXPECT_EQ(SendMediaCommand(*s.service, "status mpeg length", reply, sizeof reply, nullptr), kMediaOk);
    EXPECT_STREQ(reply, "1000");
    // A command with no answer empties the buffer; otherwise the caller would still read the
    // "1000" of the call before.
    EXPECT_EQ(SendMediaCommand(*s.service, "stop mpeg", reply, sizeof reply, nullptr), kMediaOk);
    EXPECT_STREQ(reply, "");
}

TEST(MediaService, PathsAreTakenByteForByteAndADoubleQuoteFails)
{
    ScratchDir dir("kestrofon-media");
    const std::string source = FixturePath("mpeg1-l3-cbr128.mp3");
    // Doubled blanks, a tab, bytes that are not UTF-8, and characters a shell would expand: the
    // open succeeds only if the name reaches the file system unchanged.
    for (const char *name : {"with  blanks and\ta tab.mp3", "\xe9t\xe9 \xff\xfe latin-1.mp3", "$(echo x);`y`.mp3"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.Copy(source, name);
        SCaptured s = MakeService();
        ASSERT_EQ(Send(*s.service, OpenCommand(path)), kMediaOk);
        EXPECT_EQ(StatusMs(*s.service, "length"), 1000);
    }
    // A file whose name holds a double quote exists, but no command can name it, and trying changes nothing.
    const std::string quoted = dir.Copy(FixturePath("long-cbr128.mp3"), "say \"hi\".mp3");
    SCaptured s = MakeService();
    EXPECT_EQ(Send(*s.service, OpenCommand(quoted)), kMediaErrSyntax);
    EXPECT_EQ(s.service->Mode(), kMediaModeNotOpen);
    ASSERT_EQ(Send(*s.service, OpenCommand(dir.Path() + "/with  blanks and\ta tab.mp3")), kMediaOk);
    // The syntax error comes first even though a track is open, because the text is checked before
    // the state of the device. The well-formed open on the next line gets the already open code.
    EXPECT_EQ(Send(*s.service, OpenCommand(quoted)), kMediaErrSyntax);
    EXPECT_EQ(Send(*s.service, OpenCommand(source)), kMediaErrAlreadyOpen);
    // Still the one-second track. The quoted name belongs to a copy of the ten-second one, so a
    // device that had been switched to it would give another length.
    EXPECT_EQ(StatusMs(*s.service, "length"), 1000);
}

TEST(MediaService, WhatIsNotMpegAudioFailsToOpen)
{
    ScratchDir dir("kestrofon-media");
    // Returns the path it wrote, so that the table below can create a file and name it in the same
    // row.
    auto write = [&](const std::string &name, const std::string &bytes) {
        const std::string path = dir.Path() + "/" + name;
        std::FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    };
    std::string noise(100000, '\0');
    // A linear congruential generator with a fixed seed, so the noise is the same on each run. The
    // unsigned product wraps at 32 bits, and the top byte is used because the low bits of such a
    // generator repeat after short periods.
    std::uint32_t seed = 12345;
    for (char &c : noise) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "not an mp3 at all\n";
    const std::string fifo = dir.Path() + "/fifo.mp3";
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here: the
    // service has to turn it away without waiting, or the test would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string mp3 = FixturePath("mpeg1-l3-cbr128.mp3");
    std::string head;
    {
        std::FILE *f = std::fopen(mp3.c_str(), "rb");
        head.resize(300);
        // The second resize trims the string to the bytes actually read. A 128 kbit/s Layer III
        // frame of MPEG-1 takes at least 384 bytes (144 * 128000 / 48000), so 300 bytes cannot
        // hold a whole one.
        head.resize(std::fread(head.data(), 1, head.size(), f));
        std::fclose(f);
    }

    struct SCase {
        std::string path;
        int error;
    };
    // What is missing or is not a regular file counts as not found; a regular file without
    // playable audio gets the other code. Both /dev/zero and the FIFO would never come to an end
    // if they were read like a file.
    const SCase cases[] = {
        {dir.Path() + "/missing.mp3", kMediaErrFileNotFound},
        {dir.Path(), kMediaErrFileNotFound},
        {fifo, kMediaErrFileNotFound},
        {"/dev/zero", kMediaErrFileNotFound},
        {write("empty.mp3", ""), kMediaErrNotMpegAudio},
        {write("noise.mp3", noise), kMediaErrNotMpegAudio},
        {write("text.mp3", text), kMediaErrNotMpegAudio},
        {write("zeros.mp3", std::string(50000, '\0')), kMediaErrNotMpegAudio},
        {write("head-only.mp3", head), kMediaErrNotMpegAudio},
        {FixturePath("not-an-mp3.mp3"), kMediaErrNotMpegAudio},
        {FixturePath("empty.mp3"), kMediaErrNotMpegAudio},
    };
    SCaptured s = MakeService();
    for (const SCase &c : cases) {
        // Searching from position 0 only makes this a test for a prefix. Just the fixtures are
        // skipped when absent; missing.mp3 lies in the scratch directory and is meant to be
        // absent.
        if (c.path.rfind(FixturePath(""), 0) == 0 && !std::filesystem::exists(c.path))
            continue;
        EXPECT_EQ(Send(*s.service, OpenCommand(c.path)), c.error) << c.path;
        EXPECT_EQ(s.service->Mode(), kMediaModeNotOpen) << c.path;
    }
    // The same service has been through the failures above and still opens a real track.
    EXPECT_EQ(Send(*s.service, OpenCommand(mp3)), kMediaOk);
}

TEST(MediaService, AnOutputThatCannotOpenFailsPlayOnly)
{
    SCaptured s = MakeService();
    s.output->SetOpenFails(true);
    CNoticeRecorder notices;
    // Opening the track succeeds because the output is not touched until a play needs it.
    ASSERT_EQ(Send(*s.service, OpenCommand(FixturePath("mpeg1-l3-cbr128.mp3"))), kMediaOk);
    EXPECT_EQ(Send(*s.service, "play mpeg from 500 notify", &notices), kMediaErrOutput);
    EXPECT_EQ(s.service->Mode(), kMediaModeStopped);
    // The refused play leaves the position at 0 and does not move it to the 500 that was asked
    // for.
    EXPECT_EQ(StatusMs(*s.service, "position"), 0);
    EXPECT_EQ(StatusMs(*s.service, "length"), 1000);
    // The caller learns of the failure from the return code, so no notice follows: a notice
    // belongs to a play that started.
    EXPECT_TRUE(notices.Notices().empty());
    s.output->SetOpenFails(false);
    EXPECT_EQ(Send(*s.service, "play mpeg from 500"), kMediaOk);
    EXPECT_TRUE(WaitForMode(*s.service, kMediaModeStopped, 5s));
    EXPECT_EQ(StatusMs(*s.service, "position"), 1000);
}

TEST(MediaService, ALostOutputEndsThePlayAndTheNextPlayOpensItAgain)
{
    SCaptured s = MakeService(RealTime());
    CNoticeRecorder notices;
    ASSERT_EQ(Send(*s.service, OpenCommand(FixturePath("long-cbr128.mp3"))), kMediaOk);
    ASSERT_EQ(Send(*s.service, "play mpeg from 0 notify", &notices), kMediaOk);
    usleep(50 * 1000);
    s.output->Lose();
    ASSERT_TRUE(WaitForMode(*s.service, kMediaModeStopped, 3s));
    EXPECT_EQ(notices.WaitFor(1, 1s), std::vector<int>{kMediaNotifyFailure});
    // Only some 50 ms were played, yet the position reads the full length, as after a normal end,
    // so a player that watches it moves on.
    EXPECT_EQ(StatusMs(*s.service, "position"), StatusMs(*s.service, "length"));
    EXPECT_FALSE(s.output->IsOpen());
    ASSERT_EQ(Send(*s.service, "play mpeg from 9000"), kMediaOk);
    // One opening for each of the two plays: the lost output was closed when the first ended, so
    // the second had to open it afresh.
    EXPECT_EQ(s.output->OpenCount(), 2);
    EXPECT_EQ(Send(*s.service, "close mpeg"), kMediaOk);
}

TEST(MediaService, AFileDeletedWhilePlayingPlaysOutCleanly)
{
    ScratchDir dir("kestrofon-media");
    const std::string path = dir.Copy(FixturePath("mpeg1-l3-cbr128.mp3"), "deleted.mp3");
    const SDecoded reference = DecodeReference(path);
    SCaptured s = MakeService(RealTime());
    CNoticeRecorder notices;
    ASSERT_EQ(Send(*s.service, OpenCommand(path)), kMediaOk);
    ASSERT_EQ(Send(*s.service, "play mpeg from 0 notify", &notices), kMediaOk);
    // This removes the name only; the data stays until the last open descriptor is closed. That is
    // why the play is heard to its end here, and why opening the same path fails after the close
    // below.
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_TRUE(WaitForMode(*s.service, kMediaModeStopped, 5s));
    EXPECT_EQ(notices.WaitFor(1, 1s), std::vector<int>{kMediaNotifySuccessful});
    EXPECT_EQ(MaxDifference(s.output->Heard(), reference.samples, 0), 0);
    EXPECT_EQ(StatusMs(*s.service, "position"), 1000);
    EXPECT_EQ(Send(*s.service, "play mpeg from 200"), kMediaOk); // the open file is still there to play
    EXPECT_EQ(Send(*s.service, "close mpeg"), kMediaOk);
    EXPECT_EQ(Send(*s.service, OpenCommand(path)), kMediaErrFileNotFound);
}

TEST(MediaService, JunkAfterTheLastFrameEndsThePlayAsAnyEnd)
{
    ScratchDir dir("kestrofon-media");
    const std::string path = dir.Copy(FixturePath("mpeg1-l3-cbr128.mp3"), "junk.mp3");
    // The standard fixes the sequence of this generator for a given seed, so the same junk is
    // written on each run.
    std::mt19937 random(7);
    std::string junk(400000, '\0');
    for (char &c : junk)
        c = static_cast<char>(random());
    // The junk goes behind the track copied above, which has to stay whole at the front of the
    // file.
    dir.Write("junk.mp3", junk, true);
    SCaptured s = MakeService();
    CNoticeRecorder notices;
    ASSERT_EQ(Send(*s.service, OpenCommand(path)), kMediaOk);
    ASSERT_EQ(Send(*s.service, "play mpeg from 0 notify", &notices), kMediaOk);
    ASSERT_TRUE(WaitForMode(*s.service, kMediaModeStopped, 5s));
    EXPECT_EQ(notices.WaitFor(1, 1s), std::vector<int>{kMediaNotifySuccessful});
    EXPECT_EQ(StatusMs(*s.service, "position"), StatusMs(*s.service, "length"));
}

TEST(MediaService, AFileTruncatedWhilePlayingEndsCleanly)
{
    ScratchDir dir("kestrofon-media");
    const std::string path = dir.Copy(FixturePath("long-cbr128.mp3"), "cut.mp3");
    SCaptured s = MakeService(RealTime());
    CNoticeRecorder notices;
    ASSERT_EQ(Send(*s.service, OpenCommand(path)), kMediaOk);
    const long length = StatusMs(*s.service, "length");
    ASSERT_EQ(Send(*s.service, "play mpeg from 5000 notify", &notices), kMediaOk);
    // At 128 kbit/s a second takes 16000 bytes, so 20000 bytes are about 1.25 s. The play began at
    // 5000 ms, near byte 80000, and so has its whole remaining part cut away beneath it.
    ASSERT_EQ(truncate(path.c_str(), 20000), 0);
    // What was read ahead still plays; then the data ends short of the length, which is a failure, and the
    // position shows the length so that a player moves on.
    ASSERT_TRUE(WaitForMode(*s.service, kMediaModeStopped, 10s));
    EXPECT_EQ(notices.WaitFor(1, 1s), std::vector<int>{kMediaNotifyFailure});
    EXPECT_EQ(StatusMs(*s.service, "position"), length);
    EXPECT_LT(s.output->HeardFrames(), static_cast<std::size_t>(5100 * 44100 / 1000));

    // Seeking into the part that is gone now ends at once or fails; either way the device still answers.
    const int result = Send(*s.service, "play mpeg from 7000");
    EXPECT_TRUE(result == kMediaOk || result == kMediaErrRead) << result;
    EXPECT_TRUE(WaitForMode(*s.service, kMediaModeStopped, 5s));
    EXPECT_EQ(StatusMs(*s.service, "length"), length);
    EXPECT_EQ(Send(*s.service, "close mpeg"), kMediaOk);
}

TEST(MediaService, AThousandCyclesLeaveNoThreadsDescriptorsOrMemoryBehind)
{
    CMediaService service(std::make_unique<CNullOutput>());
    const std::string open = OpenCommand(FixturePath("mpeg1-l3-cbr128.mp3"));
    auto cycle = [&] { PlayCycle(service, open); };
    // The first cycles may allocate or start things that are then kept for good. Counting after
    // them leaves the baselines with what a steady cycle needs.
    for (int i = 0; i < 20; ++i)
        cycle();
    const int threads = CountThreads();
    const int fds = CountOpenFds();
    const std::size_t heap = HeapInUse();
    for (int i = 0; i < 1000; ++i) {
        cycle();
        // A fatal assertion inside the helper ends only the helper, so without this check the loop
        // would go on through the remaining cycles.
        if (HasFatalFailure())
            return;
    }
    // A thread that is ending can still be counted for a moment, so the count gets time to settle.
    EXPECT_TRUE(WaitUntil([&] { return CountThreads() == threads; }, 2s)) << CountThreads() << " against " << threads;
    EXPECT_EQ(CountOpenFds(), fds);
    // Under AddressSanitizer the quarantine holds freed blocks; LeakSanitizer checks for leaks there.
    if (!UnderAddressSanitizer()) {
        // The allowance of 256 KiB is spread over 1000 cycles: a steady leak of 263 bytes a cycle
        // would already exceed it, while small changes in the heap do not.
        EXPECT_LT(HeapInUse(), heap + 256 * 1024);
    }
}

// The library says nothing on standard error, whatever the file holds.
TEST(MediaService, JunkFilesLeaveStandardErrorAlone)
{
    for (const char *name : {"format-change.mp3", "not-an-mp3.mp3", "bad-bitrate.mp3", "truncated.mp3"}) {
        SCaptured s = MakeService();
        ::testing::internal::CaptureStderr();
        // A file may fail to open here, and the result of the play does not matter either; the
        // test is about what gets printed.
        if (Send(*s.service, OpenCommand(FixturePath(name))) == kMediaOk) {
            Send(*s.service, "play mpeg from 0");
            WaitForMode(*s.service, kMediaModeStopped, 5s);
            Send(*s.service, "close mpeg");
        }
        // This call also ends the capture, and GoogleTest allows one at a time, so it must run in
        // each round, whether or not the file opened.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << name;
    }
}

// A file with no MPEG audio frame in its first megabyte is not searched to its end on the caller's thread:
// it is not playable, even with frames further on. A large ID3v2 tag at the start does not count.
TEST(MediaService, TheFirstFrameIsLookedForInTheFirstMegabyte)
{
    ScratchDir dir("kestrofon-media");
    const std::string frames = ReadBytes(FixturePath("mpeg1-l3-cbr128.mp3"));
    // Two MiB of zeros put the first frame well beyond the first megabyte.
    const std::string late = dir.Write("late.mp3", std::string(2 << 20, '\0') + frames);
    // A tag of 2 MiB: ID3, version 3.0, no flags, the size as four 7-bit bytes.
    const std::size_t body = 2 << 20;
    // The zero bytes are added one by one because a string built from a literal stops at the first
    // NUL. The size that follows is 2 MiB, or 2 to the power 21, so the shifts by 21, 14, 7 and 0
    // give the bytes 1, 0, 0, 0.
    std::string tag = "ID3\x03";
    tag += '\0';
    tag += '\0';
    for (int shift : {21, 14, 7, 0})
        tag += static_cast<char>((body >> shift) & 0x7F);
    tag += std::string(body, '\0');
    const std::string tagged = dir.Write("tagged.mp3", tag + frames);
    // Audio well past the first megabyte with an ID3v1 tag at the end, which the library reads while it opens.
    const std::string untagged = frames.substr(0, frames.size() - 128); // the fixture's own ID3v1 tag
    std::string longAudio;
    while (longAudio.size() < (3u << 20))
        longAudio += untagged;
    // An ID3v1 tag is 128 bytes: the three letters and 125 more. The copies above went in without
    // theirs, so this is the one at the end of the file.
    const std::string id3v1 = "TAG" + std::string(125, ' ');
    const std::string longTagged = dir.Write("long-id3v1.mp3", longAudio + id3v1);

    SCaptured s = MakeService();
    EXPECT_EQ(Send(*s.service, OpenCommand(late)), kMediaErrNotMpegAudio);
    // No close is needed first, because the failed open above left the device free.
    ASSERT_EQ(Send(*s.service, OpenCommand(tagged)), kMediaOk);
    EXPECT_GT(StatusMs(*s.service, "length"), 900);
    EXPECT_EQ(Send(*s.service, "close mpeg"), kMediaOk);
    // Opens; the copies after the first end the stream at their own Info frame.
    ASSERT_EQ(Send(*s.service, OpenCommand(longTagged)), kMediaOk);
    EXPECT_GT(StatusMs(*s.service, "length"), 900);
    EXPECT_EQ(Send(*s.service, "close mpeg"), kMediaOk);
}

#include "platform/media/DecoderRegistry.h"

// Two streams of different formats glued together, entered in the middle: the first plays to its end, the
// glued part ends the stream, and nothing is written past the output (the sanitizer build and valgrind
// watch this one; the library once overflowed here).
TEST(MediaService, AStreamGluedToOneOfAnotherFormatDecodesSafelyFromTheMiddle)
{
    // These tests drive the decoder directly, without a service or an output, so that buffer and
    // frame counts can be checked call by call.
    std::unique_ptr<IDecoder> stream;
    ASSERT_EQ(OpenDecoder(FixturePath("glued-mpeg25-mpeg1.mp3"), stream), kMediaOk);
    std::unique_ptr<IDecoder> first;
    ASSERT_EQ(OpenDecoder(FixturePath("mpeg25-l3-cbr32.mp3"), first), kMediaOk);
    EXPECT_EQ(stream->Rate(), first->Rate());
    EXPECT_EQ(stream->Channels(), first->Channels());
    // The length is that of the first part alone; what is glued behind it does not count.
    EXPECT_EQ(stream->LengthFrames(), first->LengthFrames());
    // The middle comes first, while the decoder is fresh and has not yet read from the beginning.
    // The last start is the end itself, where the reads must give nothing.
    for (std::int64_t from : {stream->LengthFrames() / 2, std::int64_t(0), stream->LengthFrames()}) {
        ASSERT_TRUE(stream->Seek(from)) << from;
        // Room for the 4096 frames asked for at a time, and 64 samples more with a known pattern.
        // Reads may write to the first part only, and the loop at the end checks that the pattern
        // is intact.
        std::vector<std::int16_t> samples(4096 * stream->Channels() + 64, 0x5A5A);
        std::int64_t frames = 0;
        // Read returns the number of frames it wrote; zero or less ends the loop.
        for (long n; (n = stream->Read(samples.data(), 4096)) > 0;)
            frames += n;
        EXPECT_EQ(from + frames, stream->LengthFrames()) << from;
        for (std::size_t i = 4096 * stream->Channels(); i < samples.size(); ++i)
            ASSERT_EQ(samples[i], 0x5A5A) << "written past the buffer, from " << from;
    }
}

// MP3s joined with cat, each part with its own Info header, play whole: the length counts every part, a seek
// into a later part lands where a frame-for-frame decode of the whole file has those samples, and the play
// from there runs to the file's end.
TEST(MediaService, MP3sJoinedWithCatPlayWhole)
{
    ScratchDir dir("kestrofon-media");
    const std::string part = ReadBytes(FixturePath("mpeg1-l3-cbr128.mp3")); // 1 s, with an Info header
    const std::string joined = dir.Path("joined.mp3");
    WriteBytes(joined, part + part + part);
    const SDecoded reference = DecodeReference(joined, false);
    std::unique_ptr<IDecoder> one, whole;
    ASSERT_EQ(OpenDecoder(FixturePath("mpeg1-l3-cbr128.mp3"), one), kMediaOk);
    ASSERT_EQ(OpenDecoder(joined, whole), kMediaOk);
    // 1152 is the number of samples per channel in one MPEG-1 Layer III frame, so the whole may
    // fall short of three single parts by less than one frame.
    EXPECT_GT(whole->LengthFrames(), 3 * one->LengthFrames() - 1152) << "every part counted";
    EXPECT_EQ(static_cast<std::size_t>(whole->LengthFrames()), reference.Frames());

    // The parts meet at one third and two thirds, so five sixths lies halfway through the last.
    // Multiplying before dividing keeps the place exact to the frame.
    const std::int64_t from = whole->LengthFrames() * 5 / 6; // in the third part
    ASSERT_TRUE(whole->Seek(from));
    std::vector<std::int16_t> samples;
    std::vector<std::int16_t> chunk(4096 * whole->Channels());
    // A read may return fewer frames than the chunk holds, so only the first n times the channel
    // count samples are appended; the rest are left over from the read before.
    for (long n; (n = whole->Read(chunk.data(), 4096)) > 0;)
        samples.insert(samples.end(), chunk.begin(), chunk.begin() + n * whole->Channels());
    EXPECT_EQ(from + static_cast<std::int64_t>(samples.size() / whole->Channels()), whole->LengthFrames());
    EXPECT_EQ(MaxDifference(samples, reference.samples, static_cast<std::size_t>(from) * whole->Channels()), 0);

    CMediaService service(std::make_unique<CNullOutput>());
    ASSERT_EQ(service.Open(joined), kMediaOk);
    // The length is optional, and reading an empty optional is undefined, so its presence is
    // asserted before the next line uses it.
    ASSERT_TRUE(service.Status().lengthMs.has_value());
    EXPECT_GE(*service.Status().lengthMs, 3000u);
}
