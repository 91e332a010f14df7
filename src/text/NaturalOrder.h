#pragma once
// The order people expect of names with numbers in them: "Track 2" before
// "Track 10", as file managers and other players list them. Runs of digits
// compare by their value (leading zeros aside), everything else letter by
// letter ignoring case and, for the Latin letters of UTF-8 (U+00C0..U+00FF),
// their accents; "/" before every other character, so a path sorts folder by
// folder. Names that read alike so far are put in the order of their
// bytes, so the order is total and does not depend on where a sort started.
//
// Plain C++, no allocation; any thread.

#include <string>
#include <string_view>

// Negative, zero or positive as a sorts before, with or after b; zero only
// for equal bytes.
int NaturalCompare(std::string_view a, std::string_view b);

inline bool NaturalLess(std::string_view a, std::string_view b)
{
    return NaturalCompare(a, b) < 0;
}

// Appends to key the bytes of a sort key of text: keys compare byte by byte
// (as std::string compares) as NaturalCompare compares their texts, so a long
// list is sorted with one key per entry and plain comparisons.
void AppendNaturalKey(std::string_view text, std::string &key);

// The letter a character folds to for comparing and searching: ASCII letters
// in lower case, the accented Latin letters of UTF-8 (two bytes from 0xC3)
// as their base letter. Returns the folded byte and sets length to the bytes
// the character took; 0 with length 0 at the end of text.
char FoldedLetter(std::string_view text, size_t at, size_t &length);
