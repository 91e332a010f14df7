#pragma once

#include "platform/media/IByteInput.h"
#include "platform/media/IDecoder.h"
#include "platform/media/ReplayGain.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sys/types.h>

struct mpg123_handle_struct;

// MPEG audio (layers I to III, MPEG 1, 2 and 2.5) decoded by libmpg123, which reads through the input: its
// format, its exact length in frames (sample frames, not MPEG frames) and sample-accurate seeking.
//
// IDecoder's threading and ownership.
class CMpegStream final : public IDecoder
{
  public:
    ~CMpegStream() override;
    CMpegStream(const CMpegStream &) = delete;
    CMpegStream &operator=(const CMpegStream &) = delete;

    // Opens the stream on input (at its start) and, where the input can seek, counts its length by a scan of
    // every frame header (about 20 ms for an hour of audio from a file); where it cannot, the length is unknown
    // and Seek goes nowhere but where decoding is. A stream whose first megabyte (after a leading ID3v2 tag) holds no MPEG audio frame is
    // not searched further: it is not MPEG audio, however large. Returns kMediaOk, kMediaErrNotMpegAudio or
    // kMediaErrResources; decoder is empty on failure.
    // cancel (may be null) is looked at before each read while the open runs: once it is set, the open fails
    // with kMediaErrRead at the next read instead of reading on (a read already waiting in the kernel ends
    // first). It is not kept after the open.
    static int Open(std::unique_ptr<IByteInput> input, std::unique_ptr<IDecoder> &decoder,
                    const std::atomic<bool> *cancel = nullptr);

    const char *CodecName() const override { return "MPEG"; }
    unsigned Rate() const override { return m_rate; }
    unsigned Channels() const override { return m_channels; }
    std::int64_t LengthFrames() const override { return m_length; }
    const SReplayGainTags &GainTags() const override { return m_gainTags; }
    void SetGain(const SGainStage &stage) override { m_gain = stage; }

    bool Seek(std::int64_t frame) override;
    long Read(std::int16_t *dest, std::size_t maxFrames) override;

  private:
    explicit CMpegStream(std::unique_ptr<IByteInput> input);

    // What the library reads through: the input, and while the first frame is looked for, the offset that
    // reads end at (-1: none).
    struct SReader {
        std::unique_ptr<IByteInput> input;
        std::int64_t limit = -1;
        std::int64_t endTags = 0; // where the tags at the end may start, fixed with limit
        const std::atomic<bool> *cancel = nullptr; // set only while the open runs
        std::int64_t furthest = 0; // the furthest offset read, for the open to see where a scan stopped
    };
    // Opens the file again, the whole of it where every frame has one format, else up to where the format
    // changes, and scans it. kMediaOk, kMediaErrNotMpegAudio, or kMediaErrRead once cancel is set.
    int ReopenJoined(const std::atomic<bool> *cancel);
    static ssize_t ReadCallback(void *handle, void *dest, std::size_t count);
    static off_t SeekCallback(void *handle, off_t offset, int whence);

    SReader m_reader;
    mpg123_handle_struct *m_handle = nullptr; // declared after the input: closed before it
    unsigned m_rate = 0;
    unsigned m_channels = 0;
    std::int64_t m_length = kUnknownLength;
    std::int64_t m_position = 0; // the next frame Read decodes
    SReplayGainTags m_gainTags;
    SGainStage m_gain;
};
