#pragma once
// The decoders this player has, and the choice of one for a file: by what the file holds, never by its name.
// Each decoder recognises its format by the first bytes of the input (after a leading ID3v2 tag, which any
// format may carry); MPEG audio has no reliable mark of its own, so it takes what no other decoder recognises,
// and refuses it at the open when it holds no MPEG frame. A decoder refuses what carries its mark but holds
// nothing it can play (kMediaErrNotMpegAudio, whose name is older than the other formats).
//
// Any thread; each call works on inputs of its own. The opens block on the input's I/O (a long scan of a long
// file); IdentifyDecoder reads only the first bytes. Nothing throws but std::bad_alloc.

#include "platform/media/IByteInput.h"
#include "platform/media/IDecoder.h"

#include <atomic>
#include <memory>
#include <string>

// The name of the MPEG decoder, which the player's start rule for MPEG files looks for.
inline constexpr const char *kMpegDecoder = "MPEG";

// Opens the track file at path (a regular file only, as CBufferedFile::Open) and the decoder its content
// calls for. Returns kMediaOk, kMediaErrFileNotFound (missing, unreadable or not a regular file),
// kMediaErrNotMpegAudio (no decoder takes it), kMediaErrNoModule (the module of the decoder that its content
// calls for is not installed), kMediaErrResources, or kMediaErrRead once cancel is set (see
// CMpegStream::Open; cancel may be null and is not kept). decoder is empty on failure.
int OpenDecoder(const std::string &path, std::unique_ptr<IDecoder> &decoder, const std::atomic<bool> *cancel = nullptr);

// The same over an input already open, at its start; the decoder owns it from then on (it is dropped on
// failure). kMediaErrFileNotFound is not among the results.
int OpenDecoder(std::unique_ptr<IByteInput> input, std::unique_ptr<IDecoder> &decoder,
                const std::atomic<bool> *cancel = nullptr);

// The name of the decoder that OpenDecoder would give the file ("MPEG", ...), judged by its first bytes alone:
// cheap, but the open may still refuse it. Empty when the file cannot be opened or holds nothing.
std::string IdentifyDecoder(const std::string &path);
