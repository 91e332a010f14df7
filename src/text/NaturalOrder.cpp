#include "text/NaturalOrder.h"

#include <algorithm>

namespace
{
// U+00C0..U+00FF (the second byte after 0xC3 is 0x80..0xBF) to a base letter;
// 0 where the character has none (x, /, ...), so it keeps its own bytes.
constexpr char kLatin1Base[64 + 1] = "aaaaaaaceeeeiiiidnooooo\0ouuuuyts"
                                     "aaaaaaaceeeeiiiidnooooo\0ouuuuyty";

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Compares the digit runs at a[i..] and b[j..] by value; moves i and j past them.
int CompareNumbers(std::string_view a, size_t &i, std::string_view b, size_t &j)
{
    while (i < a.size() && a[i] == '0' && i + 1 < a.size() && IsDigit(a[i + 1]))
        ++i;
    while (j < b.size() && b[j] == '0' && j + 1 < b.size() && IsDigit(b[j + 1]))
        ++j;
    size_t ei = i, ej = j;
    while (ei < a.size() && IsDigit(a[ei]))
        ++ei;
    while (ej < b.size() && IsDigit(b[ej]))
        ++ej;
    int order = 0;
    if (ei - i != ej - j)
        order = ei - i < ej - j ? -1 : 1;
    else
        order = a.substr(i, ei - i).compare(b.substr(j, ej - j));
    i = ei;
    j = ej;
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}
} // namespace

char FoldedLetter(std::string_view text, size_t at, size_t &length)
{
    if (at >= text.size()) {
        length = 0;
        return 0;
    }
    const char c = text[at];
    length = 1;
    if (c >= 'A' && c <= 'Z')
        return static_cast<char>(c - 'A' + 'a');
    if (static_cast<unsigned char>(c) == 0xC3 && at + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[at + 1]);
        if (next >= 0x80 && next <= 0xBF && kLatin1Base[next - 0x80] != 0) {
            length = 2;
            return kLatin1Base[next - 0x80];
        }
    }
    return c;
}

int NaturalCompare(std::string_view a, std::string_view b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Alike ASCII outside numbers compares alike: skipped at once (paths share long beginnings).
        while (i < a.size() && j < b.size() && a[i] == b[j] && static_cast<unsigned char>(a[i]) < 0x80 &&
               !IsDigit(a[i])) {
            ++i;
            ++j;
        }
        if (i == a.size() || j == b.size())
            break;
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            if (const int order = CompareNumbers(a, i, b, j); order != 0)
                return order;
            continue;
        }
        size_t li = 0, lj = 0;
        // A folder's separator before any other character, so "b/x" comes before "b-c/y" as a
        // folder comes before a longer name beside it.
        auto ca = static_cast<unsigned char>(FoldedLetter(a, i, li));
        auto cb = static_cast<unsigned char>(FoldedLetter(b, j, lj));
        ca = ca == '/' ? 1 : ca;
        cb = cb == '/' ? 1 : cb;
        if (ca != cb)
            return ca < cb ? -1 : 1;
        i += li;
        j += lj;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    const int bytes = a.compare(b);
    return bytes < 0 ? -1 : bytes > 0 ? 1 : 0;
}

void AppendNaturalKey(std::string_view text, std::string &key)
{
    size_t i = 0;
    while (i < text.size()) {
        if (IsDigit(text[i])) {
            // A digit's own byte (every digit stands on the same side of any other character), then the
            // length of the number without its leading zeros, then its digits.
            while (text[i] == '0' && i + 1 < text.size() && IsDigit(text[i + 1]))
                ++i;
            size_t end = i;
            while (end < text.size() && IsDigit(text[end]))
                ++end;
            const size_t digits = std::min<size_t>(end - i, 0xFFFF);
            key.push_back('0');
            key.push_back(static_cast<char>(digits >> 8));
            key.push_back(static_cast<char>(digits & 0xFF));
            key.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        size_t length = 0;
        const char c = FoldedLetter(text, i, length);
        key.push_back(c == '/' ? '\1' : c);
        i += length;
    }
    // Texts that fold alike: by their bytes.
    key.push_back('\0');
    key.append(text);
}
