/*
 * Turns decoded samples into 16-bit ones and folds surround frames to stereo. A speaker order
 * looked up by channel count tells DownmixFrame which side each channel feeds; its two floats are
 * still fractions of full scale, which FloatToS16 can then quantise. IntToS16 is the separate path
 * for integer samples. No state is kept between calls.
 */
#include "platform/media/PcmConvert.h"

#include <algorithm>
#include <cmath>

namespace
{

using S = ESpeaker;

// WAVE_FORMAT_EXTENSIBLE's usual masks by channel count: 3 = 2.1 is rare, but as FLAC defines it it is L R C.
constexpr ESpeaker kWave3[] = {S::Left, S::Right, S::Centre};
constexpr ESpeaker kWave4[] = {S::Left, S::Right, S::BackLeft, S::BackRight};
constexpr ESpeaker kWave5[] = {S::Left, S::Right, S::Centre, S::BackLeft, S::BackRight};
constexpr ESpeaker kWave6[] = {S::Left, S::Right, S::Centre, S::Lfe, S::BackLeft, S::BackRight};
constexpr ESpeaker kWave7[] = {S::Left, S::Right, S::Centre, S::Lfe, S::BackCentre, S::SideLeft, S::SideRight};
constexpr ESpeaker kWave8[] = {S::Left, S::Right, S::Centre, S::Lfe, S::BackLeft, S::BackRight, S::SideLeft, S::SideRight};
// Indexed by channel count minus 3, so the tables must stay in ascending order without gaps.
constexpr const ESpeaker *kWave[] = {kWave3, kWave4, kWave5, kWave6, kWave7, kWave8};

// The Vorbis I channel mapping (which Opus's mapping family 1 follows).
constexpr ESpeaker kVorbis3[] = {S::Left, S::Centre, S::Right};
constexpr ESpeaker kVorbis4[] = {S::Left, S::Right, S::BackLeft, S::BackRight};
constexpr ESpeaker kVorbis5[] = {S::Left, S::Centre, S::Right, S::BackLeft, S::BackRight};
constexpr ESpeaker kVorbis6[] = {S::Left, S::Centre, S::Right, S::BackLeft, S::BackRight, S::Lfe};
constexpr ESpeaker kVorbis7[] = {S::Left, S::Centre, S::Right, S::SideLeft, S::SideRight, S::BackCentre, S::Lfe};
constexpr ESpeaker kVorbis8[] = {S::Left, S::Centre, S::Right, S::SideLeft, S::SideRight, S::BackLeft, S::BackRight, S::Lfe};
constexpr const ESpeaker *kVorbis[] = {kVorbis3, kVorbis4, kVorbis5, kVorbis6, kVorbis7, kVorbis8};

constexpr float kMinus3Db = 0.70710678f;

} // namespace

const ESpeaker *WaveSpeakerOrder(unsigned count)
{
    return count >= 3 && count <= 8 ? kWave[count - 3] : nullptr;
}

const ESpeaker *VorbisSpeakerOrder(unsigned count)
{
    return count >= 3 && count <= 8 ? kVorbis[count - 3] : nullptr;
}

// The order must hold count entries and is not checked for null, so a null lookup result must be
// handled before the call.
void DownmixFrame(const float *in, const ESpeaker *order, unsigned count, float &left, float &right)
{
    float l = 0.0f, r = 0.0f, lWeight = 0.0f, rWeight = 0.0f;
    for (unsigned c = 0; c < count; ++c) {
        switch (order[c]) {
        case S::Left:
        case S::BackLeft:
        case S::SideLeft:
            l += in[c];
            lWeight += 1.0f;
            break;
        case S::Right:
        case S::BackRight:
        case S::SideRight:
            r += in[c];
            rWeight += 1.0f;
            break;
        case S::Centre:
        case S::BackCentre:
            l += kMinus3Db * in[c];
            r += kMinus3Db * in[c];
            lWeight += kMinus3Db;
            rWeight += kMinus3Db;
            break;
        // Adds no weight either, so a silent or loud low-frequency channel leaves the level of the
        // others unchanged.
        case S::Lfe:
            break;
        }
    }
    // One scale for both sides keeps the image where it was.
    const float weight = std::max({lWeight, rWeight, 1.0f});
    // For 5.1, each side sums weights 1 + 1 + 0.707, so both are divided by about 2.707. The floor
    // of 1.0 prevents amplification and a division by zero.
    left = l / weight;
    right = r / weight;
}

std::int16_t FloatToS16(float x)
{
    // A damaged float file may hold anything, NaN and infinities too: those are silence and full scale.
    if (std::isnan(x))
        return 0;
    // Clamping first also turns infinities into full scale. 1.0 becomes 32768, one more than 16
    // bits hold, hence the cap below; -1.0 fits exactly as -32768.
    const float scaled = std::nearbyint(std::clamp(x, -1.0f, 1.0f) * 32768.0f);
    return static_cast<std::int16_t>(std::min(scaled, 32767.0f));
}

std::int16_t IntToS16(std::int32_t sample, unsigned bits)
{
    // Shifted as unsigned because left-shifting a negative signed value was undefined before
    // C++20. An 8-bit -128 becomes -32768.
    if (bits <= 16)
        return static_cast<std::int16_t>(static_cast<std::uint32_t>(sample) << (16 - bits));
    const unsigned shift = bits - 16;
    // Adds half a step before shifting, in 64 bits so that a 32-bit sample near its maximum cannot
    // overflow. The 24-bit maximum 8388607 plus 128, shifted by 8, gives 32768, which the clamp
    // brings to 32767.
    const std::int64_t rounded = (static_cast<std::int64_t>(sample) + (std::int64_t{1} << (shift - 1))) >> shift;
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(rounded, -32768, 32767));
}
