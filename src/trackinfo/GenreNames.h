#pragma once

// The ID3v1 genre names, indexed by the tag's genre byte. A genre byte of
// kGenreCount or more (255 in a file without a tag) has no name.
inline constexpr int kGenreCount = 148;
extern const char *const kGenreNames[kGenreCount];
