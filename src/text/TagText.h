#pragma once
// Tag fields and paths are bytes, kept as they are everywhere; they become
// text only to be shown. The rule is one for the player and the tools: bytes
// that are valid UTF-8 read as UTF-8, any other bytes are decoded from a
// legacy code page that the user chooses among those the C library's converter
// (iconv) knows, Windows-1252 unless told otherwise. A byte the code page does
// not define becomes the character of the same number, so no byte is dropped
// and two different fields never read alike by accident of decoding.
//
// Plain C++ over iconv, no Qt: the command-line tools use it as the player does.
// Every function may be called from any thread; the chosen code page is set
// once at start-up, before other threads run.

#include <string>
#include <string_view>

inline constexpr const char *kDefaultTagCodePage = "CP1252";
// The environment variable by which the tools take the code page.
inline constexpr const char *kTagCodePageVariable = "KESTROFON_TAG_CODEPAGE";

// True when bytes are well-formed UTF-8 (no overlong forms, surrogates or
// values above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// True when iconv knows the code page by this name and the code page reads
// the printable ASCII bytes as themselves (so UTF-16 or EBCDIC, which would
// garble plain tags, are refused). Names are iconv's, any letter case
// ("cp1251", "KOI8-R", "windows-1250", "ISO-8859-2", "BIG5").
bool IsUsableCodePage(const std::string &name);

// The text of bytes as UTF-8, by the rule above, with codePage as the legacy
// code page. A code page that is not usable reads as Windows-1252.
std::string DecodeTagText(std::string_view bytes, const std::string &codePage);

// The code page chosen for this process (kDefaultTagCodePage until set), and
// DecodeTagText with it.
const std::string &TagCodePage();
void SetTagCodePage(const std::string &name);
std::string DecodeTagText(std::string_view bytes);

// For the tools: takes the code page from KESTROFON_TAG_CODEPAGE when it is
// set and not empty. Returns an error message for a code page that is not
// usable (the code page then stays as it was), else an empty string.
std::string ApplyTagCodePageVariable();
