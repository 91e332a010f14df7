#pragma once
// Scratch files and MPEG frame builders for the track-information tests.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/ScratchDir.h"

#include <gtest/gtest.h>

// Header bits as stored: version 3 = MPEG-1, 2 = MPEG-2, 0 = MPEG-2.5, 1 = reserved;
// layer 3 = Layer I, 2 = Layer II, 1 = Layer III, 0 = reserved.
struct HeaderBits {
    int version = 3;
    int layer = 1;
    int bitrateIndex = 9;
    int rateIndex = 0;
    int padding = 0;
    int protection = 1;
    int mode = 1;
    int copyright = 0;
    int original = 1;
    int emphasis = 0;
};

inline std::string Header(const HeaderBits &h)
{
    std::uint32_t word = 0xFFE00000u | std::uint32_t(h.version) << 19 | std::uint32_t(h.layer) << 17 |
                         std::uint32_t(h.protection) << 16 | std::uint32_t(h.bitrateIndex) << 12 |
                         std::uint32_t(h.rateIndex) << 10 | std::uint32_t(h.padding) << 9 | std::uint32_t(h.mode) << 6 |
                         std::uint32_t(h.copyright) << 3 | std::uint32_t(h.original) << 2 | std::uint32_t(h.emphasis);
    return {char(word >> 24), char(word >> 16), char(word >> 8), char(word)};
}

// A frame of length bytes. Its body repeats a decoy header (MPEG-2.5 Layer
// III), so a walk that misjudges any frame's length lands among decoys and
// counts them.
inline std::string Frame(const HeaderBits &h, std::size_t length)
{
    static const std::string decoy("\xFF\xE2\x18\xC4", 4);
    std::string frame = Header(h);
    while (frame.size() < length)
        frame += decoy;
    frame.resize(length);
    return frame;
}

// A frame of length bytes with a silent (zero) body.
inline std::string PlainFrame(const HeaderBits &h, std::size_t length)
{
    return Header(h) + std::string(length - 4, '\0');
}

// A 128-byte ID3v1 tag; track below 0 makes an ID3v1.0 tag with a 30-byte comment.
inline std::string Id3v1(const std::string &title, const std::string &artist, const std::string &album,
                         const std::string &year, const std::string &comment, int track, int genre)
{
    auto field = [](const std::string &text, std::size_t size) {
        std::string f = text.substr(0, size);
        f.resize(size, '\0');
        return f;
    };
    std::string tag = "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4);
    if (track < 0)
        tag += field(comment, 30);
    else
        tag += field(comment, 28) + '\0' + char(track);
    tag += char(genre);
    return tag;
}

// An ID3v2 tag header for a body of size bytes (syncsafe), with the footer flag when asked.
inline std::string Id3v2Header(std::uint32_t size, bool footer = false, int major = 3)
{
    return std::string("ID3", 3) + char(major) + '\0' + char(footer ? 0x10 : 0) + char((size >> 21) & 0x7F) +
           char((size >> 14) & 0x7F) + char((size >> 7) & 0x7F) + char(size & 0x7F);
}

inline std::string Fixture(const std::string &name)
{
    const char *dir = std::getenv("KESTROFON_FIXTURES");
    return std::string(dir ? dir : "tests/fixtures") + "/" + name;
}
