#pragma once
// The ID3v2 title reader lives in a module of its own, kestrofon-id3v2.so,
// which links TagLib: the player loads it (and TagLib) the first time it
// needs an ID3v2 title, not at every start. This is the one entry point.

#include <cstddef>

// Copies the ID3v2 title of the file open as fd, as UTF-8, into buffer (at
// most size - 1 bytes and a terminating zero; nothing when size is 0). Returns
// the title's whole length in bytes: 0 when the file has none or cannot be
// read. Takes the descriptor over and closes it, whatever happens. The caller
// opens the file, so that only what it has checked is read.
extern "C" using Id3v2TitleReader = std::size_t(int fd, char *buffer, std::size_t size);

inline constexpr const char kId3v2ModuleName[] = "kestrofon-id3v2.so";
inline constexpr const char kId3v2TitleSymbol[] = "KestrofonId3v2TitleFd";
