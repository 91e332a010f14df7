#include "trackinfo/Mp3File.h"

#include "platform/files/BufferedFile.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace
{
// kbit/s by row and bitrate index: MPEG-1 Layers I, II, III, then MPEG-2
// (also MPEG-2.5) Layers I, II, III. Index 0 is free format, 15 is bad.
constexpr int kBitrates[6][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, -1},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, -1},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, -1},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},
};

// Hz by version code and sample-rate index; 0 leaves the rate as it was.
constexpr int kSampleRates[4][4] = {
    {0, 0, 0, 0},
    {11025, 12000, 8000, 0},
    {22050, 24000, 16000, 0},
    {44100, 48000, 32000, 0},
};

constexpr std::int32_t kVersionCodes[4] = {1, 0, 2, 3}; // by the header's two version bits
constexpr std::int32_t kLayerCodes[4] = {0, 3, 2, 1};   // by the header's two layer bits

// A search gives up after this many byte positions past its start.
constexpr unsigned kMaxMisses = 10000;

constexpr std::int64_t kTagSize = 128;

// A leading ID3v2 tag (cover art, mostly) is no audio; the walk starts after
// it so that its size does not count against the search bound and its bytes
// give no false headers. Leaves the position at the start of the file when
// there is no well-formed tag header.
void SkipId3v2(CBufferedFile &file)
{
    unsigned char h[10];
    bool tag = file.Read(h, sizeof h) == static_cast<ssize_t>(sizeof h) && h[0] == 'I' && h[1] == 'D' && h[2] == '3' &&
               h[3] != 0xFF && h[4] != 0xFF && (h[6] | h[7] | h[8] | h[9]) < 0x80;
    if (!tag) {
        file.Seek(0, SEEK_SET);
        return;
    }
    std::int64_t size = (std::int64_t{h[6]} << 21) | (h[7] << 14) | (h[8] << 7) | h[9];
    if (h[5] & 0x10) // footer present
        size += 10;
    file.SeekBy(size);
}

std::string FieldText(const unsigned char *field, std::size_t length)
{
    const char *text = reinterpret_cast<const char *>(field);
    return std::string(text, strnlen(text, length));
}
} // namespace

CMp3File::CMp3File(const std::string &path)
{
    Reset();
    if (!path.empty())
        Read(path);
}

void CMp3File::Reset()
{
    m_path.clear();
    m_artist.clear();
    m_title.clear();
    m_album.clear();
    m_comment.clear();
    m_year.clear();
    m_track = 0;
    m_genre = 255;
    m_frameCount = 0;
    m_lengthSec = 0;
    m_version = 0;
    m_layer = 0;
    m_protection = 0;
    m_bitrate = 0;
    m_sampleRate = 0;
    m_channelMode = 0;
    m_emphasis = 0;
    m_copyright = 0;
    m_original = 0;
}

bool CMp3File::Read(const std::string &path, const std::atomic<bool> *stop)
{
    Reset();
    CBufferedFile file;
    if (file.Open(path) != 0)
        return false;
    WalkFrames(file, stop);
    ReadTag(file);
    m_path = path;
    return true;
}

void CMp3File::ReverseBytes(unsigned char *buffer, std::size_t length)
{
    for (std::size_t i = 0, j = length; i + 1 < j; ++i, --j) {
        unsigned char b = buffer[i];
        buffer[i] = buffer[j - 1];
        buffer[j - 1] = b;
    }
}

bool CMp3File::FindFrameSync(CBufferedFile &file, std::uint32_t &header, std::int64_t skip)
{
    header = 0;
    if (skip > 0)
        file.SeekBy(skip);
    for (unsigned misses = 0;;) {
        unsigned char bytes[4];
        if (file.Read(bytes, 4) < 4)
            return false;
        if constexpr (std::endian::native == std::endian::little)
            ReverseBytes(bytes, 4);
        std::uint32_t word;
        std::memcpy(&word, bytes, 4);
        // Bitrate index 15 marks a bad header: not a frame, the search goes on.
        if ((word & 0xFFE00000u) == 0xFFE00000u && (word & 0x0000F000u) != 0x0000F000u) {
            header = word;
            return true;
        }
        if (++misses > kMaxMisses)
            return false;
        file.SeekBy(-3);
    }
}

void CMp3File::WalkFrames(CBufferedFile &file, const std::atomic<bool> *stop)
{
    SkipId3v2(file);
    const std::int64_t start = file.Position();

    std::uint32_t header = 0;
    int bitrate = 0;
    // 64 bits: a 32-bit sum would wrap for recordings of some days.
    std::uint64_t bitrateSum = 0;
    double durationSum = 0.0;

    if (!FindFrameSync(file, header, 0))
        return;
    for (;;) {
        if (m_frameCount == 0) {
            m_version = kVersionCodes[(header >> 19) & 3];
            m_layer = kLayerCodes[(header >> 17) & 3];
            m_protection = static_cast<std::int32_t>((header >> 16) & 1);
        }
        if (m_layer > 0)
            bitrate = kBitrates[(m_version == 3 ? 0 : 3) + m_layer - 1][(header >> 12) & 15];
        if (bitrate > 0)
            bitrateSum += static_cast<unsigned>(bitrate);
        int rate = kSampleRates[m_version][(header >> 10) & 3];
        if (rate != 0)
            m_sampleRate = rate;
        if (m_sampleRate == 0)
            break;
        m_channelMode = static_cast<std::int32_t>((header >> 6) & 3);
        m_copyright = static_cast<std::int32_t>((header >> 3) & 1);
        m_original = static_cast<std::int32_t>((header >> 2) & 1);
        m_emphasis = static_cast<std::int32_t>(header & 3);

        int padding = static_cast<int>((header >> 9) & 1);
        int length;
        if (m_layer == 1)
            length = (12000 * bitrate / m_sampleRate + padding) * 4;
        else if (m_layer == 3 && m_version != 3)
            length = 72000 * bitrate / m_sampleRate + padding; // MPEG-2/2.5 Layer III: 576 samples a frame
        else
            length = 144000 * bitrate / m_sampleRate + padding;

        ++m_frameCount;
        if (bitrate != 0)
            durationSum += length * 8.0 / (bitrate * 1000.0);
        if (!FindFrameSync(file, header, length - 4))
            break;
        if (stop != nullptr && m_frameCount % 1024 == 0 && stop->load(std::memory_order_relaxed)) {
            const std::int64_t walked = file.Position() - start;
            const std::int64_t size = file.Size();
            if (walked > 0 && size > file.Position()) {
                const double scale = static_cast<double>(size - start) / static_cast<double>(walked);
                durationSum *= scale;
                bitrateSum = static_cast<std::uint64_t>(static_cast<double>(bitrateSum) * scale);
                m_frameCount = static_cast<std::uint32_t>(std::min(m_frameCount * scale, double(UINT32_MAX)));
            }
            break;
        }
    }

    if (m_frameCount > 0) {
        m_bitrate = static_cast<std::int32_t>(bitrateSum / m_frameCount);
        // Clamped only so that no absurd file can overflow the conversion.
        m_lengthSec = durationSum < INT32_MAX ? static_cast<std::int32_t>(durationSum) : INT32_MAX;
    }
}

void CMp3File::ReadTag(CBufferedFile &file)
{
    unsigned char tag[kTagSize];
    if (file.SeekFromEnd(kTagSize) < 0 || file.Read(tag, sizeof tag) != static_cast<ssize_t>(sizeof tag))
        return;
    if (std::memcmp(tag, "TAG", 3) != 0)
        return;
    m_title = FieldText(tag + 3, 30);
    m_artist = FieldText(tag + 33, 30);
    m_album = FieldText(tag + 63, 30);
    m_year = FieldText(tag + 93, 4);
    // ID3v1.1 puts a zero at 125 and the track number at 126; the comment is
    // then cut by that zero.
    m_comment = FieldText(tag + 97, 30);
    if (tag[125] == 0)
        m_track = tag[126];
    m_genre = tag[127];
}
