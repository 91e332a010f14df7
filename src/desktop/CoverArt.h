#pragma once
// The embedded picture of a track as a file the desktop can show (MPRIS
// mpris:artUrl): written once into a cache folder under a name made of a hash
// of its bytes, so the same picture is written once whatever track carries it
// and two pictures never share a name. Written atomically (a temporary file
// renamed into place), so a reader never sees half a picture.
//
// Any thread: nothing here is shared.

#include <QString>

#include <string>

// The cache folder: $XDG_CACHE_HOME/kestrofon, else ~/.cache/kestrofon.
QString CoverCacheFolder();

// The picture's file in folder, written when it is not there yet; empty when
// bytes are no picture of a kind a desktop shows (PNG, JPEG, GIF, WebP, BMP)
// or cannot be written.
QString CoverFile(const std::string &bytes, const QString &folder);
