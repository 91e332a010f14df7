/*
 * Finds a track's timing by walking the nested boxes of an MP4 file. ReadMp4Timing steps over the
 * top-level boxes by their headers and loads only the body of 'moov'; ParseMp4Timing searches that
 * body for the wanted track and fills an SMp4Timing from its time scales, sample table and edit
 * list. ExactLength then weighs the table against the edit. A missing box travels on as an empty
 * SBox, which the helpers accept, so lookups can be chained and checked at the end.
 */
#include "platform/media/Mp4Timing.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

// A 'moov' box larger than this is not read: the sample tables of a day of audio fit in a few megabytes.
constexpr std::int64_t kLargestMoov = 64 << 20;

// The caller must have checked that the bytes are there; at most 8 fit the result.
std::uint64_t BigEndian(const unsigned char *p, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | p[i];
    return value;
}

// A view into the caller's buffer, valid only as long as that buffer. A null body means not found;
// a box that is present but empty has a body and size 0.
struct SBox {
    const unsigned char *body = nullptr;
    std::size_t size = 0;
};

// The first child box of the type given within [p, end), or an empty box.
SBox Find(const unsigned char *p, const unsigned char *end, const char *type)
{
    while (end - p >= 8) {
        std::uint64_t size = BigEndian(p, 4);
        std::size_t header = 8;
        // Size 1 says that the real size follows the type as 64 bits; size 0 says that the box
        // runs to the end of its parent.
        if (size == 1) {
            if (end - p < 16)
                break;
            size = BigEndian(p + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = static_cast<std::uint64_t>(end - p);
        }
        // The size counts the header, so a smaller one is damage. Refusing it also keeps the loop
        // moving forward, and the upper bound keeps p within end.
        if (size < header || size > static_cast<std::uint64_t>(end - p))
            break;
        if (std::memcmp(p + 4, type, 4) == 0)
            return {p + header, static_cast<std::size_t>(size - header)};
        p += size;
    }
    return {};
}

SBox Find(const SBox &parent, const char *type)
{
    return parent.body == nullptr ? SBox{} : Find(parent.body, parent.body + parent.size, type);
}

// The time scale of an 'mvhd' or 'mdhd' box: after version, flags and two times of 4 or 8 bytes.
std::int64_t Timescale(const SBox &box)
{
    if (box.body == nullptr || box.size < 4)
        return 0;
    // Version 1 stores the two times in 8 bytes each, so the field lies at 4 + 16 = 20; otherwise
    // it lies at 4 + 8 = 12.
    const std::size_t at = box.body[0] == 1 ? 20 : 12;
    return box.size >= at + 4 ? static_cast<std::int64_t>(BigEndian(box.body + at, 4)) : 0;
}

std::optional<std::uint32_t> TrackId(const SBox &tkhd)
{
    if (tkhd.body == nullptr || tkhd.size < 4)
        return std::nullopt;
    const std::size_t at = tkhd.body[0] == 1 ? 20 : 12;
    if (tkhd.size < at + 4)
        return std::nullopt;
    return static_cast<std::uint32_t>(BigEndian(tkhd.body + at, 4));
}

// The sum of an 'stts' box's durations; nullopt where it is damaged.
std::optional<std::int64_t> SampleTotal(const SBox &stts)
{
    if (stts.body == nullptr || stts.size < 8)
        return std::nullopt;
    const std::uint64_t count = BigEndian(stts.body + 4, 4);
    // Dividing the room left, instead of multiplying count, cannot overflow: a box of 24 bytes has
    // room for (24 - 8) / 8 = 2 entries.
    if (count > (stts.size - 8) / 8)
        return std::nullopt;
    std::int64_t total = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        // Each entry is a run of samples of equal duration: (98, 1024) and (1, 672) add up to
        // 100352 + 672 = 101024.
        const unsigned char *entry = stts.body + 8 + i * 8;
        const std::uint64_t samples = BigEndian(entry, 4);
        const std::uint64_t delta = BigEndian(entry + 4, 4);
        // Both below 2^32: their product fits in 64 unsigned bits; a total past 2^62 is no real track.
        const std::uint64_t product = samples * delta;
        constexpr std::uint64_t kLargest = std::uint64_t{1} << 62;
        if (product > kLargest || static_cast<std::uint64_t>(total) + product > kLargest)
            return std::nullopt;
        total += static_cast<std::int64_t>(product);
    }
    return total;
}

// The edit that plays media, passing over empty edits (media time -1); nothing where there are two.
void ReadEdit(const SBox &elst, SMp4Timing &timing)
{
    if (elst.body == nullptr || elst.size < 8)
        return;
    const bool wide = elst.body[0] == 1;
    // An entry is a duration, a media time and 4 more bytes that are not read here: 8 + 8 + 4 or 4
    // + 4 + 4.
    const std::size_t entrySize = wide ? 20 : 12;
    const std::uint64_t count = BigEndian(elst.body + 4, 4);
    if (count > (elst.size - 8) / entrySize)
        return;
    int playing = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const unsigned char *entry = elst.body + 8 + i * entrySize;
        const std::uint64_t duration = BigEndian(entry, wide ? 8 : 4);
        // The narrow time goes through int32_t to keep its sign: 0xFFFFFFFF must become -1, not
        // 4294967295, or an empty edit would count as one that plays.
        const std::int64_t start = wide ? static_cast<std::int64_t>(BigEndian(entry + 8, 8))
                                        : static_cast<std::int32_t>(BigEndian(entry + 4, 4));
        if (start < 0)
            continue;
        if (++playing > 1 || duration > (std::uint64_t{1} << 62)) {
            // Takes back what an earlier edit stored, so that ExactLength gives no answer.
            timing.editStart = -1;
            return;
        }
        timing.editStart = start;
        timing.editDuration = static_cast<std::int64_t>(duration);
    }
}

} // namespace

std::optional<std::int64_t> SMp4Timing::ExactLength() const
{
    // Also covers what parsing lets through: no usable edit leaves editStart at -1, and a missing
    // 'mvhd' leaves movieTimescale at 0, which would be divided by below.
    if (editStart < 0 || mediaTimescale <= 0 || movieTimescale <= 0 || sampleTotal <= editStart)
        return std::nullopt;
    const std::int64_t fromTable = sampleTotal - editStart;
    if (editDuration == 0)
        return fromTable;
    // Checked before the multiplication, which could otherwise overflow.
    if (editDuration > std::numeric_limits<std::int64_t>::max() / mediaTimescale)
        return std::nullopt;
    const std::int64_t fromEdit = editDuration * mediaTimescale / movieTimescale;
    // One movie tick in media units, rounded up: 45 for 44100 over 1000. With a table total of
    // 101024 and a start of 1024, fromTable is 100000; an edit of 2268 ms gives 100018. They are
    // 18 apart, so the table's 100000 is taken. Had the table given 100700, 682 apart, the edit's
    // 100018 would be.
    const std::int64_t tick = (mediaTimescale + movieTimescale - 1) / movieTimescale;
    const std::int64_t apart = fromTable > fromEdit ? fromTable - fromEdit : fromEdit - fromTable;
    // Further apart than the edit's own rounding: the edit cuts the encoder's padding off the table's end.
    return apart <= tick ? fromTable : fromEdit;
}

std::optional<SMp4Timing> ParseMp4Timing(const unsigned char *moov, std::size_t size, std::uint32_t trackId)
{
    const SBox whole{moov, size};
    SMp4Timing timing;
    timing.movieTimescale = Timescale(Find(whole, "mvhd"));
    const unsigned char *p = moov, *end = moov + size;
    for (;;) {
        const SBox trak = Find(p, end, "trak");
        if (trak.body == nullptr)
            return std::nullopt;
        // The next search starts right behind this track, so the loop ends when no 'trak' is left.
        p = trak.body + trak.size;
        // An unreadable 'tkhd' gives nullopt, which equals no id, so that track is passed over and
        // the search goes on.
        if (TrackId(Find(trak, "tkhd")) != trackId)
            continue;
        const SBox mdia = Find(trak, "mdia");
        timing.mediaTimescale = Timescale(Find(mdia, "mdhd"));
        const std::optional<std::int64_t> total = SampleTotal(Find(Find(Find(mdia, "minf"), "stbl"), "stts"));
        if (!total || timing.mediaTimescale <= 0)
            return std::nullopt;
        timing.sampleTotal = *total;
        // A track without an edit list still returns its timing, with editStart left at -1.
        ReadEdit(Find(Find(trak, "edts"), "elst"), timing);
        return timing;
    }
}

std::optional<SMp4Timing> ReadMp4Timing(IByteInput &input, std::uint32_t trackId)
{
    // Restored after the loop, however it ends, since a decoder may be reading from the same
    // input.
    const std::int64_t was = input.Position();
    std::optional<SMp4Timing> timing;
    std::int64_t at = 0;
    const std::int64_t fileSize = input.Size();
    unsigned char header[16];
    while (fileSize >= 0 && at + 8 <= fileSize && input.Seek(at, SEEK_SET) == at &&
           input.Read(header, sizeof header) >= 8) {
        std::uint64_t size = BigEndian(header, 4);
        std::int64_t headerSize = 8;
        if (size == 1) {
            size = BigEndian(header + 8, 8);
            headerSize = 16;
        } else if (size == 0) {
            size = static_cast<std::uint64_t>(fileSize - at);
        }
        // Ensures that at grows with each box and never passes the file's end.
        if (size < static_cast<std::uint64_t>(headerSize) || size > static_cast<std::uint64_t>(fileSize - at))
            break;
        if (std::memcmp(header + 4, "moov", 4) == 0) {
            const std::int64_t bodySize = static_cast<std::int64_t>(size) - headerSize;
            // The size comes from the file, so it is limited before memory is allocated for it.
            if (bodySize > kLargestMoov)
                break;
            std::vector<unsigned char> body(static_cast<std::size_t>(bodySize));
            if (input.Seek(at + headerSize, SEEK_SET) == at + headerSize &&
                input.Read(body.data(), body.size()) == static_cast<ssize_t>(body.size()))
                timing = ParseMp4Timing(body.data(), body.size(), trackId);
            break;
        }
        at += static_cast<std::int64_t>(size);
    }
    input.Seek(was, SEEK_SET);
    return timing;
}
