#include "platform/media/ReplayGain.h"

#include "platform/media/FileInput.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// Gains beyond this are not gains but damage: RVA2 itself cannot say more than 64 dB.
constexpr double kLargestGainDb = 64.0;
// A tag larger than this is read no further for its gains: they sit among the text frames, and a tag this
// large is mostly pictures.
constexpr std::int64_t kLargestTagRead = 16 << 20;
// How far into the audio the first frame (the one that holds the LAME header) is looked for.
constexpr std::size_t kAudioStartRead = 4096;

std::uint32_t BigEndian(const unsigned char *p, int bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | p[i];
    return value;
}

std::uint32_t SyncSafe(const unsigned char *p)
{
    return static_cast<std::uint32_t>(p[0] & 0x7f) << 21 | (p[1] & 0x7f) << 14 | (p[2] & 0x7f) << 7 | (p[3] & 0x7f);
}

// Unsynchronisation put a zero after every 0xFF; this takes them out again.
std::vector<unsigned char> Resync(const unsigned char *p, std::size_t size)
{
    std::vector<unsigned char> out;
    out.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(p[i]);
        if (p[i] == 0xff && i + 1 < size && p[i + 1] == 0x00)
            ++i;
    }
    return out;
}

bool SameText(const std::string &a, const char *b)
{
    const std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i])
            return false;
    return true;
}

// One string of a text frame from p on, in the frame's encoding, kept as ASCII (the names and numbers of
// ReplayGain are; anything else becomes '?'). Returns where the string's terminator ends, or end.
const unsigned char *TextField(int encoding, const unsigned char *p, const unsigned char *end, std::string &out)
{
    out.clear();
    if (encoding == 1 || encoding == 2) {
        bool little = false;
        if (end - p >= 2 && ((p[0] == 0xff && p[1] == 0xfe) || (p[0] == 0xfe && p[1] == 0xff))) {
            little = p[0] == 0xff;
            p += 2;
        }
        for (; end - p >= 2; p += 2) {
            const unsigned unit = little ? (p[0] | p[1] << 8) : (p[0] << 8 | p[1]);
            if (unit == 0)
                return p + 2;
            out.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
        }
        return end;
    }
    for (; p < end; ++p) {
        if (*p == 0)
            return p + 1;
        out.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
    }
    return end;
}

// The gains found in the tag's frames, before they are paired up.
struct SFound {
    std::optional<double> txxxGain[2], txxxPeak[2];
    std::optional<SReplayGainValue> rva2[2];
};
enum { kTrack = 0, kAlbum = 1 };

std::optional<double> ParsePeakText(const std::string &text)
{
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ')
        ++start;
    double value = 0;
    const auto result = std::from_chars(text.data() + start, text.data() + text.size(), value);
    if (result.ec != std::errc() || !std::isfinite(value) || value <= 0 || value > 1000)
        return std::nullopt;
    return value;
}

// A gain or peak given by name (a TXXX frame's description, a Vorbis comment's field name), any case; other
// names are passed over.
void TakeNamedValue(const std::string &name, const std::string &value, SFound &found)
{
    static const struct {
        const char *name;
        int slot;
        bool peak;
    } kNames[] = {{"replaygain_track_gain", kTrack, false},
                  {"replaygain_album_gain", kAlbum, false},
                  {"replaygain_track_peak", kTrack, true},
                  {"replaygain_album_peak", kAlbum, true}};
    for (const auto &known : kNames) {
        if (!SameText(name, known.name))
            continue;
        if (known.peak)
            found.txxxPeak[known.slot] = ParsePeakText(value);
        else
            found.txxxGain[known.slot] = ParseGainText(value);
    }
}

void ReadTxxx(const unsigned char *p, const unsigned char *end, SFound &found)
{
    if (p >= end)
        return;
    const int encoding = *p++;
    std::string description, value;
    p = TextField(encoding, p, end, description);
    TextField(encoding, p, end, value);
    TakeNamedValue(description, value, found);
}

void ReadRva2(const unsigned char *p, const unsigned char *end, SFound &found)
{
    std::string identification;
    p = TextField(0, p, end, identification);
    const int slot = SameText(identification, "album") ? kAlbum : kTrack;
    // Channels: type, adjustment in 1/512 dB, bits of the peak, the peak. The master channel (1) is the
    // file's; without one, the first channel stands for all.
    std::optional<SReplayGainValue> chosen;
    while (end - p >= 4) {
        const int type = p[0];
        const double gain = static_cast<std::int16_t>(BigEndian(p + 1, 2)) / 512.0;
        const int bits = p[3];
        const int bytes = (bits + 7) / 8;
        p += 4;
        if (end - p < bytes)
            break;
        SReplayGainValue value{gain, 0.0};
        if (bits > 0 && bytes <= 4) {
            // Left-aligned in 32 bits, as the tag tools write and read it.
            const int shift = ((8 - (bits & 7)) & 7) + (4 - bytes) * 8;
            const double peak = static_cast<double>(BigEndian(p, bytes)) * std::ldexp(1.0, shift) / 2147483647.0;
            if (peak > 0)
                value.peak = peak;
        }
        p += bytes;
        if (type == 1 || !chosen)
            chosen = value;
        if (type == 1)
            break;
    }
    if (chosen)
        found.rva2[slot] = chosen;
}

SReplayGainTags Pair(const SFound &found)
{
    SReplayGainTags tags;
    for (int slot : {kTrack, kAlbum}) {
        std::optional<SReplayGainValue> value;
        if (found.txxxGain[slot])
            value = SReplayGainValue{*found.txxxGain[slot], found.txxxPeak[slot].value_or(0.0)};
        else if (found.rva2[slot])
            value = found.rva2[slot];
        if (value && std::abs(value->gainDb) > kLargestGainDb)
            value.reset();
        (slot == kTrack ? tags.track : tags.album) = value;
    }
    return tags;
}

// The side information's size, by MPEG version and channel mode: the Xing/Info header follows it.
int SideInfoSize(bool mpeg1, bool mono)
{
    if (mpeg1)
        return mono ? 17 : 32;
    return mono ? 9 : 17;
}

// A LAME header's 16-bit gain field: name (1 radio, 2 audiophile), originator (0: not set), sign, tenths of dB.
std::optional<double> LameGain(std::uint32_t field, int name)
{
    if (static_cast<int>(field >> 13) != name || ((field >> 10) & 7) == 0)
        return std::nullopt;
    const double tenths = field & 0x1ff;
    return (field & 0x200) ? -tenths / 10.0 : tenths / 10.0;
}

} // namespace

SGainStage ChooseGainStage(const SReplayGainTags &tags, const SReplayGainSetting &setting)
{
    if (setting.mode == EReplayGainMode::Off)
        return {};
    const std::optional<SReplayGainValue> &chosen =
        setting.mode == EReplayGainMode::Album && tags.album ? tags.album : tags.track;
    if (!chosen)
        return {};
    const double preamp = std::clamp(setting.preampDb, kPreampMinDb, kPreampMaxDb);
    double scale = std::pow(10.0, (chosen->gainDb + preamp) / 20.0);
    SGainStage stage;
    if (chosen->peak > 0) {
        scale = std::min(scale, 1.0 / chosen->peak);
    } else {
        stage.limit = scale > 1.0;
    }
    stage.scale = static_cast<float>(scale);
    return stage;
}

float LimitSample(float x)
{
    const float size = std::fabs(x);
    if (size <= kLimiterKnee)
        return x;
    // Slope 1 at the knee, so the bend is not heard as a step, then ever flatter towards full scale. A
    // hyperbola rather than tanh: tanh reaches full scale in float (and so clips) only 6 dB above it, this
    // only some 50 dB above, beyond any gain a tag may give.
    constexpr float kRoom = 1.0f - kLimiterKnee;
    const float over = size - kLimiterKnee;
    return std::copysign(kLimiterKnee + kRoom * over / (over + kRoom), x);
}

void ApplyGainStage(const SGainStage &stage, std::int16_t *samples, std::size_t count)
{
    if (!stage.Active())
        return;
    constexpr float kFull = 32768.0f;
    constexpr float kKnee = kLimiterKnee * kFull;
    const float scale = stage.scale;
    // Rounded by hand, halves away from zero: nearbyint is a library call on the baseline x86-64 and cost
    // more than the rest of the stage; this loop the compiler turns into vector code.
    const auto store = [](float v) {
        v = std::clamp(v, -kFull, kFull - 1.0f);
        return static_cast<std::int16_t>(v + (v >= 0.0f ? 0.5f : -0.5f));
    };
    if (!stage.limit) {
        for (std::size_t i = 0; i < count; ++i)
            samples[i] = store(samples[i] * scale);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        float v = samples[i] * scale;
        if (std::fabs(v) > kKnee)
            v = LimitSample(v / kFull) * kFull;
        samples[i] = store(v);
    }
}

std::optional<double> ParseGainText(const std::string &text)
{
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ')
        ++start;
    if (start < text.size() && text[start] == '+')
        ++start; // from_chars takes no plus sign, and the tag tools write one
    double value = 0;
    const auto result = std::from_chars(text.data() + start, text.data() + text.size(), value);
    if (result.ec != std::errc() || !std::isfinite(value) || std::abs(value) > kLargestGainDb)
        return std::nullopt;
    return value;
}

SReplayGainTags ParseId3v2ReplayGain(const unsigned char *bytes, std::size_t size)
{
    if (size < 10 || std::memcmp(bytes, "ID3", 3) != 0)
        return {};
    const int version = bytes[3];
    const int flags = bytes[5];
    if (version < 2 || version > 4)
        return {};
    const std::size_t tagSize = std::min<std::size_t>(SyncSafe(bytes + 6), size - 10);
    std::vector<unsigned char> body(bytes + 10, bytes + 10 + tagSize);
    // Before 2.4 the whole tag is unsynchronised at once; 2.4 marks it frame by frame.
    if ((flags & 0x80) && version < 4)
        body = Resync(body.data(), body.size());
    const unsigned char *p = body.data();
    const unsigned char *end = p + body.size();
    if ((flags & 0x40) && version >= 3 && end - p >= 4) {
        const std::uint32_t extended = version == 3 ? BigEndian(p, 4) + 4 : SyncSafe(p);
        if (extended > static_cast<std::size_t>(end - p))
            return {};
        p += extended;
    }

    SFound found;
    const int idSize = version == 2 ? 3 : 4;
    const int headerSize = version == 2 ? 6 : 10;
    while (end - p >= headerSize && p[0] != 0) {
        const std::string id(reinterpret_cast<const char *>(p), idSize);
        std::uint32_t frameSize = version == 2   ? BigEndian(p + 3, 3)
                                  : version == 3 ? BigEndian(p + 4, 4)
                                                 : SyncSafe(p + 4);
        const int format = version == 2 ? 0 : p[9];
        p += headerSize;
        if (frameSize > static_cast<std::size_t>(end - p))
            break;
        const unsigned char *data = p;
        const unsigned char *dataEnd = p + frameSize;
        p = dataEnd;
        std::vector<unsigned char> resynced;
        if (version == 3) {
            if (format & 0xc0) // compressed or encrypted
                continue;
            if (format & 0x20) // grouping
                ++data;
        } else if (version == 4) {
            if (format & 0x0c)
                continue;
            if (format & 0x40)
                ++data;
            if (format & 0x01)
                data += 4; // the data length, which the unsynchronised size below makes good
            if (data > dataEnd)
                continue;
            if ((format & 0x02) || (flags & 0x80)) {
                resynced = Resync(data, static_cast<std::size_t>(dataEnd - data));
                data = resynced.data();
                dataEnd = data + resynced.size();
            }
        }
        if (data > dataEnd)
            continue;
        if (id == "TXXX" || id == "TXX")
            ReadTxxx(data, dataEnd, found);
        else if (id == "RVA2")
            ReadRva2(data, dataEnd, found);
    }
    return Pair(found);
}

SReplayGainTags ParseCommentReplayGain(const std::vector<std::string> &comments, bool opus)
{
    SFound found;
    for (const std::string &comment : comments) {
        const std::size_t equals = comment.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = comment.substr(0, equals);
        const std::string value = comment.substr(equals + 1);
        if (opus) {
            for (int slot : {kTrack, kAlbum}) {
                if (!SameText(name, slot == kTrack ? "r128_track_gain" : "r128_album_gain"))
                    continue;
                // A signed integer in Q7.8, and nothing else.
                int q78 = 0;
                const char *end = value.data() + value.size();
                const auto result = std::from_chars(value.data() + (value.starts_with('+') ? 1 : 0), end, q78);
                if (result.ec == std::errc() && result.ptr == end && q78 >= -32768 && q78 <= 32767)
                    found.txxxGain[slot] = q78 / 256.0 + 5.0;
            }
            continue;
        }
        TakeNamedValue(name, value, found);
    }
    return Pair(found);
}

SReplayGainTags ParseLameReplayGain(const unsigned char *bytes, std::size_t size)
{
    for (std::size_t at = 0; at + 4 <= size; ++at) {
        const unsigned char *h = bytes + at;
        if (h[0] != 0xff || (h[1] & 0xe0) != 0xe0)
            continue;
        const int versionBits = (h[1] >> 3) & 3;
        const int layerBits = (h[1] >> 1) & 3;
        const int bitrate = h[2] >> 4;
        const int rate = (h[2] >> 2) & 3;
        if (versionBits == 1 || layerBits != 1 || bitrate == 0 || bitrate == 15 || rate == 3)
            continue; // not the header of a Layer III frame
        const bool mono = (h[3] >> 6) == 3;
        const std::size_t xing = at + 4 + SideInfoSize(versionBits == 3, mono);
        if (xing + 8 > size || (std::memcmp(bytes + xing, "Xing", 4) != 0 && std::memcmp(bytes + xing, "Info", 4) != 0))
            return {}; // the first frame is plain audio: no header
        const std::uint32_t fields = BigEndian(bytes + xing + 4, 4);
        std::size_t lame = xing + 8;
        lame += (fields & 1 ? 4 : 0) + (fields & 2 ? 4 : 0) + (fields & 4 ? 100 : 0) + (fields & 8 ? 4 : 0);
        // Encoder (9), revision and method, lowpass, peak (4), radio gain (2), audiophile gain (2).
        if (lame + 19 > size || (std::memcmp(bytes + lame, "LAME", 4) != 0 && std::memcmp(bytes + lame, "Lav", 3) != 0))
            return {};
        // The peak in 9.23 fixed point, as LAME writes it; 0 when it was not measured.
        const double peak = BigEndian(bytes + lame + 11, 4) / 8388608.0;
        SReplayGainTags tags;
        if (const auto radio = LameGain(BigEndian(bytes + lame + 15, 2), 1))
            tags.track = SReplayGainValue{*radio, peak};
        if (const auto audiophile = LameGain(BigEndian(bytes + lame + 17, 2), 2))
            tags.album = SReplayGainValue{*audiophile, peak};
        return tags;
    }
    return {};
}

SReplayGainTags ReadReplayGainTags(IByteInput &file)
{
    SReplayGainTags tags;
    std::int64_t audioStart = 0;
    unsigned char header[10];
    if (file.Seek(0, SEEK_SET) == 0 && file.Read(header, sizeof header) == static_cast<ssize_t>(sizeof header) &&
        std::memcmp(header, "ID3", 3) == 0 && ((header[6] | header[7] | header[8] | header[9]) & 0x80) == 0) {
        const std::int64_t body = SyncSafe(header + 6);
        audioStart = 10 + body + ((header[5] & 0x10) ? 10 : 0);
        if (body <= kLargestTagRead) {
            std::vector<unsigned char> tag(static_cast<std::size_t>(10 + body));
            std::memcpy(tag.data(), header, sizeof header);
            const ssize_t got = file.Read(tag.data() + 10, static_cast<std::size_t>(body));
            if (got > 0)
                tags = ParseId3v2ReplayGain(tag.data(), 10 + static_cast<std::size_t>(got));
        }
    }
    if (!tags.Any()) {
        std::vector<unsigned char> audio(kAudioStartRead);
        if (file.Seek(audioStart, SEEK_SET) == audioStart) {
            const ssize_t got = file.Read(audio.data(), audio.size());
            if (got > 0)
                tags = ParseLameReplayGain(audio.data(), static_cast<std::size_t>(got));
        }
    }
    file.Seek(0, SEEK_SET);
    return tags;
}

SReplayGainTags ReadReplayGainTags(const std::string &path)
{
    CFileInput file;
    if (file.Open(path) != 0)
        return {};
    return ReadReplayGainTags(file);
}
