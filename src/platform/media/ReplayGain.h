#pragma once
// ReplayGain: what a file says about its loudness, and the gain stage that evens it out on the decoded samples
// (never on the master volume).
//
// Sources, in this order: the leading ID3v2 tag's TXXX frames (replaygain_track_gain, replaygain_album_gain and
// their _peak), its RVA2 frames (identification "album" for the album, anything else for the track; the master
// channel), and the LAME header in the first frame (radio gain for the track, audiophile gain for the album,
// its peak for both). Within the tag, TXXX wins over RVA2 value by value; the LAME header is only read where
// the tag gives no gain at all, as it is the encoder's guess and a tag is someone's later choice.
//
// Everything here is plain arithmetic and byte parsing over memory, but ReadReplayGainTags, which reads a file.
// Nothing throws but std::bad_alloc.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class EReplayGainMode { Off, Track, Album };

// The player's setting: which gain, and the pre-amplification added to it.
struct SReplayGainSetting {
    EReplayGainMode mode = EReplayGainMode::Off;
    double preampDb = 0.0;
    bool operator==(const SReplayGainSetting &) const = default;
};

// The pre-amplification the setting takes: a few dB of taste, not a volume control.
inline constexpr double kPreampMinDb = -15.0;
inline constexpr double kPreampMaxDb = 15.0;

struct SReplayGainValue {
    double gainDb = 0.0;
    double peak = 0.0; // the loudest sample as a fraction of full scale; 0: not given
};

struct SReplayGainTags {
    std::optional<SReplayGainValue> track;
    std::optional<SReplayGainValue> album;
    bool Any() const { return track || album; }
};

// What is applied to each decoded sample: a scale, and whether the limiter guards against clipping.
struct SGainStage {
    float scale = 1.0f;
    bool limit = false;
    bool Active() const { return scale != 1.0f || limit; }
};

// The limiter's knee: samples below -1 dBFS pass untouched.
inline constexpr float kLimiterKnee = 0.891250938f;

// The stage for a file: nothing when the setting is off or the file has no gain (an untagged file plays as
// it is; raising it by the pre-amplification would make it the loudest in the list). Album falls back to the
// track gain where the file has no album gain. Where the chosen gain comes with a peak, the scale is cut so
// that scale x peak stays within full scale; where it has none and the scale raises the level, the limiter
// does that instead.
SGainStage ChooseGainStage(const SReplayGainTags &tags, const SReplayGainSetting &setting);

// A sample as a fraction of full scale, through the limiter: unchanged up to the knee, above it bent smoothly
// towards full scale, which it reaches only some 50 dB above it (in 16-bit samples).
float LimitSample(float x);

// Applies the stage to count interleaved 16-bit samples in place, rounding to the nearest and clipping at full
// scale (only reachable where a file's stated peak was lower than its real one).
void ApplyGainStage(const SGainStage &stage, std::int16_t *samples, std::size_t count);

// The gains in an ID3v2 tag: bytes from the tag's header on (size bytes; a tag cut short yields what its
// whole frames give). Versions 2.2 (TXX only), 2.3 and 2.4, unsynchronisation, extended headers.
SReplayGainTags ParseId3v2ReplayGain(const unsigned char *bytes, std::size_t size);

// The gains in a LAME header: bytes from the start of the audio (the first MPEG frame, maybe after a few
// bytes of padding) on.
SReplayGainTags ParseLameReplayGain(const unsigned char *bytes, std::size_t size);

// The gains in a Vorbis comment block (FLAC, Ogg Vorbis), each comment "NAME=value": REPLAYGAIN_TRACK_GAIN,
// _TRACK_PEAK, _ALBUM_GAIN and _ALBUM_PEAK, names in any case. With opus set, the Opus tags instead:
// R128_TRACK_GAIN and R128_ALBUM_GAIN, in 1/256 dB towards -23 LUFS on top of the header's output gain, taken
// to ReplayGain's reference (5 dB louder); Opus has no peaks.
SReplayGainTags ParseCommentReplayGain(const std::vector<std::string> &comments, bool opus = false);

// The gains of a file, by the order above. Reads the leading tag (up to a cap; a larger tag is passed over)
// and the first frame. A file that cannot be read has none. Blocks on the disk.
SReplayGainTags ReadReplayGainTags(const std::string &path);
// The same over an input already open (the decoder's own), which must be able to seek; leaves its position at 0.
class IByteInput;
SReplayGainTags ReadReplayGainTags(IByteInput &input);

// "-6.50 dB" and the like, as the tags write gains: a number, then anything. Empty when there is no number or
// it is out of all reason.
std::optional<double> ParseGainText(const std::string &text);
