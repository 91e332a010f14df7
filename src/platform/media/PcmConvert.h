#pragma once
// What the decoders of formats other than MPEG share on their way to the output's 16-bit samples: integers of
// any width and floats brought to 16 bits, and more than two channels mixed down to stereo, so that a
// surround file plays on the two speakers every output has rather than being refused or garbled.
//
// Plain arithmetic over memory; nothing throws.

#include <cstddef>
#include <cstdint>

// Where a channel of a surround file is heard from. Formats number their channels differently (WAV and FLAC:
// L R C LFE BL BR ...; Vorbis: L C R BL BR LFE), so each decoder names its own order.
enum class ESpeaker { Left, Right, Centre, Lfe, BackLeft, BackRight, SideLeft, SideRight, BackCentre };

// The speakers of a file of count channels (3 to 8) in the order WAV, FLAC and AIFF use (WAVE_FORMAT_EXTENSIBLE's
// default masks), or in the order Vorbis and Opus use. Null for a count outside 3..8.
const ESpeaker *WaveSpeakerOrder(unsigned count);
const ESpeaker *VorbisSpeakerOrder(unsigned count);

// The stereo pair of one frame of a surround file: each side hears its own speakers at full level, the centre
// and the back centre at -3 dB on both sides; the low-frequency channel is left out, as down-mixes do. The sum
// is scaled so that a full-scale frame in every channel stays within full scale.
void DownmixFrame(const float *in, const ESpeaker *order, unsigned count, float &left, float &right);

// A sample as a fraction of full scale (-1.0 .. 1.0) to 16 bits, rounded to the nearest and clipped; NaN is 0.
std::int16_t FloatToS16(float x);

// A signed sample of bits significant bits (1 to 32) to 16 bits: wider ones rounded to the nearest (and
// clipped where that would overflow), narrower ones shifted up, so that 16 bits pass unchanged.
std::int16_t IntToS16(std::int32_t sample, unsigned bits);
