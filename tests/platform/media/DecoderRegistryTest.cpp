// The choice of a decoder by a file's content, not its name; the MPEG decoder over an input that cannot seek;
// and the playback device over a decoder whose length is unknown until its data ends.
#include "MediaTestSupport.h"

#include "platform/media/CaptureOutput.h"
#include "platform/media/DecoderRegistry.h"
#include "platform/media/FileInput.h"
#include "platform/media/MediaCodes.h"
#include "platform/media/MediaService.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace
{

const char *const kMp3 = "mpeg1-l3-cbr128.mp3";

// A file read as a stream that arrives: no size, no seeks but the rewind over the first bytes that every
// input allows.
class CUnseekableInput final : public IByteInput
{
  public:
    int Open(const std::string &path) { return m_file.Open(path); }
    ssize_t Read(void *dest, std::size_t count) override { return m_file.Read(dest, count); }
    std::int64_t Seek(std::int64_t offset, int whence) override
    {
        if (whence == SEEK_SET && offset == 0 && m_file.Position() <= static_cast<std::int64_t>(kRewindable))
            return m_file.Seek(0, SEEK_SET);
        errno = ESPIPE;
        return -1;
    }
    std::int64_t Position() const override { return m_file.Position(); }
    std::int64_t Size() const override { return -1; }
    bool Seekable() const override { return false; }

  private:
    CFileInput m_file;
};

int OpenUnseekable(const std::string &path, std::unique_ptr<IDecoder> &decoder, const std::atomic<bool> *cancel)
{
    auto input = std::make_unique<CUnseekableInput>();
    if (input->Open(path) != 0)
        return kMediaErrFileNotFound;
    return OpenDecoder(std::move(input), decoder, cancel);
}

} // namespace

TEST(DecoderRegistry, ChoosesByContentNotByName)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.Made());
    std::unique_ptr<IDecoder> original;
    ASSERT_EQ(OpenDecoder(FixturePath(kMp3), original), kMediaOk);

    // Marks of formats followed by bytes that hold nothing of them, nor an MPEG frame.
    std::string flac = std::string("fLaC") + '\x80' + std::string("\0\0\x22", 3) + std::string(34, '\x11');
    flac += std::string(64 * 1024, '\0');
    std::string ogg = std::string("OggS\0\x02", 6) + std::string(20, '\0') + '\x01' + '\x1e' + "\x01vorbis";
    ogg += std::string(64 * 1024, '\0');
    const std::atomic<bool> cancelled{true};

    struct SCase {
        std::string path;
        int error;
        const char *identified; // by IdentifyDecoder; null: not asked
        const std::atomic<bool> *cancel = nullptr;
    };
    const SCase cases[] = {
        {dir.Copy(FixturePath(kMp3), "track.flac"), kMediaOk, "MPEG"},
        {dir.Copy(FixturePath(kMp3), "track"), kMediaOk, "MPEG"},
        // A format's mark goes to its own decoder, which refuses what holds no audio of it at the open.
        {dir.Write("stream.flac", flac), kMediaErrNotMpegAudio, "FLAC"},
        {dir.Write("stream.ogg", ogg), kMediaErrNotMpegAudio, "Vorbis"},
        {dir.Write("empty.mp3", ""), kMediaErrNotMpegAudio, ""},
        {dir.Path(), kMediaErrFileNotFound, ""},
        {dir.Path("missing.mp3"), kMediaErrFileNotFound, ""},
        {dir.Copy(FixturePath(kMp3), "cancelled.mp3"), kMediaErrRead, "MPEG", &cancelled},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.path);
        std::unique_ptr<IDecoder> decoder;
        EXPECT_EQ(OpenDecoder(c.path, decoder, c.cancel), c.error);
        EXPECT_EQ(decoder != nullptr, c.error == kMediaOk);
        if (decoder) {
            EXPECT_STREQ(decoder->CodecName(), "MPEG");
            EXPECT_EQ(decoder->LengthFrames(), original->LengthFrames());
        }
        if (c.identified != nullptr) {
            EXPECT_EQ(IdentifyDecoder(c.path), c.identified);
        }
    }
}

// A stream that cannot be sought (a network stream, one day) decodes to the same sound, its length unknown;
// it goes nowhere but where it is.
TEST(DecoderRegistry, AnInputThatCannotSeekDecodesWholeWithAnUnknownLength)
{
    for (const char *name : {kMp3, "id3v2-picture.mp3", "mpeg1-l3-vbr.mp3"}) {
        SCOPED_TRACE(name);
        const SDecoded reference = DecodeReference(FixturePath(name));
        ASSERT_GT(reference.Frames(), 0u);
        std::unique_ptr<IDecoder> decoder;
        ASSERT_EQ(OpenUnseekable(FixturePath(name), decoder, nullptr), kMediaOk);
        EXPECT_EQ(decoder->LengthFrames(), IDecoder::kUnknownLength);
        EXPECT_EQ(decoder->Rate(), reference.rate);
        EXPECT_EQ(decoder->Channels(), reference.channels);
        EXPECT_TRUE(decoder->Seek(0));
        EXPECT_FALSE(decoder->Seek(1000));
        std::vector<std::int16_t> samples, chunk(4096 * decoder->Channels());
        for (long n; (n = decoder->Read(chunk.data(), 4096)) > 0;)
            samples.insert(samples.end(), chunk.begin(), chunk.begin() + n * decoder->Channels());
        EXPECT_EQ(samples.size(), reference.samples.size());
        EXPECT_EQ(MaxDifference(reference.samples, samples, 0), 0);
    }
}

// The device plays a stream of unknown length to its end, which then is its length; a seek it cannot make
// fails instead of being held to a length it does not have.
TEST(DecoderRegistry, TheDevicePlaysAStreamOfUnknownLengthToTheEndOfItsData)
{
    const std::string path = FixturePath(kMp3);
    const SDecoded reference = DecodeReference(path);
    auto owned = std::make_unique<CCaptureOutput>();
    CCaptureOutput &output = *owned;
    CMediaService service(std::move(owned), CMediaService::EOpening::OnCaller, OpenUnseekable);
    CNoticeRecorder notices;
    ASSERT_EQ(Send(service, OpenCommand(path)), kMediaOk);
    EXPECT_EQ(StatusMs(service, "length"), 0);
    EXPECT_EQ(Send(service, "play mpeg from 500 notify", &notices), kMediaErrRead);
    EXPECT_EQ(notices.WaitFor(1, 5s), std::vector<int>{kMediaNotifyFailure});

    ASSERT_EQ(Send(service, "play mpeg from 0 notify", &notices), kMediaOk);
    EXPECT_EQ(notices.WaitFor(2, 10s), (std::vector<int>{kMediaNotifyFailure, kMediaNotifySuccessful}));
    ASSERT_TRUE(WaitUntil([&] { return service.Mode() == kMediaModeStopped; }, 5s));
    EXPECT_EQ(output.HeardFrames(), reference.Frames());
    EXPECT_EQ(StatusMs(service, "length"), reference.LengthMs());
    EXPECT_EQ(StatusMs(service, "position"), reference.LengthMs());
    // Known now: a play past the end ends at once, at the end.
    EXPECT_EQ(Send(service, "play mpeg from 3600000 notify", &notices), kMediaOk);
    EXPECT_EQ(notices.WaitFor(3, 5s).back(), kMediaNotifySuccessful);
    EXPECT_EQ(StatusMs(service, "position"), reference.LengthMs());
    EXPECT_EQ(Send(service, "close mpeg"), kMediaOk);
}
