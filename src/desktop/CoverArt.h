#pragma once
// The embedded picture of a track as a file the desktop can show (MPRIS
// mpris:artUrl): written once into a cache folder under a name made of a hash
// of its bytes, so the same picture is written once whatever track carries it
// and two pictures never share a name. Written atomically (a temporary file
// renamed into place), so a reader never sees half a picture.
//
// Any thread: nothing here is shared. TrimCoverCache reads the whole folder:
// never on the window's thread.

#include <QString>

#include <cstdint>
#include <string>

// The cache folder: $XDG_CACHE_HOME/kestrofon, else ~/.cache/kestrofon.
QString CoverCacheFolder();

// The picture's file in folder, written when it is not there yet; empty when
// bytes are no picture of a kind a desktop shows (PNG, JPEG, GIF, WebP, BMP),
// do not read as one, or cannot be written whole.
QString CoverFile(const std::string &bytes, const QString &folder);

// How much of the cache is kept: a desktop asks only for the picture of the
// track that plays, so a few dozen recent ones are plenty.
inline constexpr int kCoverCacheFiles = 64;
inline constexpr std::int64_t kCoverCacheBytes = std::int64_t(64) << 20;

// Removes the oldest pictures of folder until at most maxFiles
// of them, of at most maxBytes together, are left; keep (a path) is never
// removed. Files of the folder that are not pictures of the cache stay.
void TrimCoverCache(const QString &folder, const QString &keep, int maxFiles = kCoverCacheFiles,
                    std::int64_t maxBytes = kCoverCacheBytes);
