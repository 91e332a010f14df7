#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class CBufferedFile;

// What one MP3 file says about itself: the MPEG audio frame headers, found by
// walking the file from its start to its end, and the ID3v1 tag at its end.
// Numbers are the header's bit values (version code 3 = MPEG-1, 2 = MPEG-2,
// 1 = MPEG-2.5, 0 = reserved; layer 1 to 3, 0 = reserved); nothing becomes
// text here. Text fields are the tag's bytes as stored.
//
// Read walks the whole file once through a buffer (blocks on file I/O); an
// instance belongs to one thread. Nothing throws except std::bad_alloc.
class CMp3File
{
  public:
    // Resets, then reads path unless it is empty.
    explicit CMp3File(const std::string &path = std::string());
    virtual ~CMp3File() = default;

    // Resets, then reads the frames and the tag of path. False only when the
    // file cannot be opened (missing, unreadable, or not a regular file); the
    // fields then keep their reset values. True otherwise, also for a file
    // with no frame and no tag. When stop is given and becomes true, the walk
    // ends at the next thousand frames and the frame count and length are
    // extrapolated from the part walked by the file's size (the caller has
    // stopped waiting for an exact answer).
    bool Read(const std::string &path, const std::atomic<bool> *stop = nullptr);

    // Empty strings, every number 0, m_genre 255 (no genre).
    void Reset();

    // Searches from skip bytes ahead of the position (no move when skip is 0
    // or negative) for the next frame header: a word whose 11 sync bits are
    // set and whose bitrate index is not 15. Looks at the start and at most
    // the next 10000 byte positions. On success the header is in header and
    // the position is just after its 4 bytes.
    static bool FindFrameSync(CBufferedFile &file, std::uint32_t &header, std::int64_t skip);

    // Reverses the order of length bytes in place.
    static void ReverseBytes(unsigned char *buffer, std::size_t length);

    std::string GetPath() const { return m_path; }
    std::string GetArtist() const { return m_artist; }
    std::string GetTitle() const { return m_title; }
    std::string GetAlbum() const { return m_album; }
    std::string GetComment() const { return m_comment; }
    std::string GetYear() const { return m_year; }

  private:
    void WalkFrames(CBufferedFile &file, const std::atomic<bool> *stop);
    void ReadTag(CBufferedFile &file);

    std::string m_path; // set at the end of a successful Read
    std::string m_artist;
    std::string m_title;
    std::string m_album;
    std::string m_comment;
    std::string m_year;

  public:
    std::int32_t m_track = 0;       // ID3v1.1 track number, 0 when none
    std::int32_t m_genre = 255;     // ID3v1 genre byte, 255 when there is no tag
    std::uint32_t m_frameCount = 0; // frames counted
    std::int32_t m_lengthSec = 0;   // play length in whole seconds
    std::int32_t m_version = 0;     // of the first frame
    std::int32_t m_layer = 0;       // of the first frame
    std::int32_t m_protection = 0;  // of the first frame as stored: 0 = frames carry a CRC
    std::int32_t m_bitrate = 0;     // mean over the counted frames, kbit/s
    std::int32_t m_sampleRate = 0;  // Hz
    std::int32_t m_channelMode = 0; // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    std::int32_t m_emphasis = 0;    // last counted frame's bits
    std::int32_t m_copyright = 0;   // last counted frame's bit
    std::int32_t m_original = 0;    // last counted frame's bit
};
