#pragma once
// The input as libogg's file libraries (vorbisfile, opusfile) read it: their read, seek, tell and close
// callbacks over an IByteInput, which they are handed as their data pointer.

#include "platform/media/IByteInput.h"

#include <cstddef>
#include <cstdint>

// A failed read is remembered, so that a decoder can tell an input that failed from a stream that ended.
struct SOggSource {
    IByteInput *input = nullptr;
    bool readFailed = false;
};

int OggSourceRead(SOggSource &source, unsigned char *dest, std::size_t count);
// -1 where the input cannot seek, which tells both libraries to read it as a stream.
int OggSourceSeek(SOggSource &source, std::int64_t offset, int whence);
std::int64_t OggSourceTell(SOggSource &source);

// Whether head (a file's first bytes) is the first page of an Ogg stream whose first packet begins with mark.
bool OggFirstPacketIs(const unsigned char *head, std::size_t size, const char *mark, std::size_t markSize);
