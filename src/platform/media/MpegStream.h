#pragma once

#include "platform/files/BufferedFile.h"
#include "platform/media/ReplayGain.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

struct mpg123_handle_struct;

// One MPEG audio file decoded by libmpg123 through a CBufferedFile: its format, its exact length in frames
// (sample frames, not MPEG frames) and sample-accurate seeking. Decodes to signed 16-bit interleaved frames
// at the file's own rate and channel count.
//
// Not thread-safe: one thread at a time (the device opens it on the caller's thread, then hands it to its
// own). Every call may block on file I/O. Nothing throws but std::bad_alloc.
class CMpegStream
{
  public:
    ~CMpegStream();
    CMpegStream(const CMpegStream &) = delete;
    CMpegStream &operator=(const CMpegStream &) = delete;

    // Opens the file and counts its length by a scan of every frame header (about 20 ms for an hour of
    // audio). A file whose first megabyte (after a leading ID3v2 tag) holds no MPEG audio frame is not
    // searched further: it is not MPEG audio, however large. Returns kMediaOk, kMediaErrFileNotFound,
    // kMediaErrNotMpegAudio or kMediaErrResources.
    // cancel (may be null) is looked at before each read while the open runs: once it is set, the open fails
    // with kMediaErrRead at the next read instead of reading on (a read already waiting in the kernel ends
    // first). It is not kept after the open.
    static int Open(const std::string &path, std::unique_ptr<CMpegStream> &stream,
                    const std::atomic<bool> *cancel = nullptr);

    unsigned Rate() const { return m_rate; }
    unsigned Channels() const { return m_channels; }
    std::int64_t LengthFrames() const { return m_length; }
    // The file's ReplayGain, read at the open, and the stage that Read applies to what it decodes (none
    // until set).
    const SReplayGainTags &GainTags() const { return m_gainTags; }
    void SetGain(const SGainStage &stage) { m_gain = stage; }

    // Moves decoding to frame (0 <= frame <= length). Returns false when the file cannot be sought.
    bool Seek(std::int64_t frame);
    // Decodes up to maxFrames frames into dest (room for maxFrames * Channels() samples). Returns the number
    // of frames (> 0), 0 at the end of the stream, negative when the file can no longer be decoded.
    long Read(std::int16_t *dest, std::size_t maxFrames);

  private:
    CMpegStream() = default;

    // What the library reads through: the file, and while the first frame is looked for, the offset that
    // reads end at (-1: none).
    struct SReader {
        CBufferedFile file;
        std::int64_t limit = -1;
        std::int64_t endTags = 0; // where the tags at the end may start, fixed with limit
        const std::atomic<bool> *cancel = nullptr; // set only while the open runs
    };
    static ssize_t ReadCallback(void *handle, void *dest, std::size_t count);
    static off_t SeekCallback(void *handle, off_t offset, int whence);

    SReader m_reader;
    mpg123_handle_struct *m_handle = nullptr; // declared after the file: closed before it
    unsigned m_rate = 0;
    unsigned m_channels = 0;
    std::int64_t m_length = 0;
    SReplayGainTags m_gainTags;
    SGainStage m_gain;
};
