/*
 * Turns the bytes of a tag into UTF-8. Bytes that already form valid UTF-8 are kept as they are;
 * others go through iconv from a code page, and whatever iconv rejects becomes the Latin-1
 * character of the same number, so decoding always yields text. The code page is one process-wide
 * setting without a lock, which the environment variable can replace after a trial conversion.
 */
#include "text/TagText.h"

#include <cerrno>
#include <cstdlib>
#include <iconv.h>

namespace
{
std::string g_codePage = kDefaultTagCodePage;

// One UTF-8 sequence at text[i]: its length, 0 when it is not well-formed.
std::size_t Utf8Length(std::string_view text, std::size_t i)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    // 0xC0 and 0xC1 could only start overlong forms, and 0xF5 upwards would pass U+10FFFF, so none
    // of them starts a sequence.
    const std::size_t n = b < 0x80                ? 1
                          : b >= 0xC2 && b < 0xE0 ? 2
                          : b >= 0xE0 && b < 0xF0 ? 3
                          : b >= 0xF0 && b < 0xF5 ? 4
                                                  : 0;
    if (n == 0 || i + n > text.size())
        return 0;
    // The mask keeps the lead byte's payload: for E2 82 AC, n is 3, 0xE2 & 0x0F gives 2, and the
    // loop builds 0x82, then 0x20AC.
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    const bool overlong = (n == 3 && c < 0x800) || (n == 4 && c < 0x10000);
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return n;
}

// Latin-1 numbers equal code points, so two bytes suffice: 0xE9 becomes C3 A9.
void AppendLatin1(std::string &out, unsigned char b)
{
    if (b < 0x80) {
        out += static_cast<char>(b);
    } else {
        out += static_cast<char>(0xC0 | (b >> 6));
        out += static_cast<char>(0x80 | (b & 0x3F));
    }
}

// An iconv descriptor from the code page to UTF-8, closed with the object.
class CConverter
{
  public:
    explicit CConverter(const std::string &codePage)
        : m_cd(codePage.find('/') == std::string::npos ? iconv_open("UTF-8", codePage.c_str()) : kNone)
    {
    }
    ~CConverter()
    {
        if (m_cd != kNone)
            iconv_close(m_cd);
    }
    CConverter(const CConverter &) = delete;
    CConverter &operator=(const CConverter &) = delete;

    bool IsOpen() const { return m_cd != kNone; }

    // Appends the text of bytes to out. A sequence the code page does not
    // define gives its first byte as the character of the same number, and
    // the conversion goes on after it.
    void Convert(std::string_view bytes, std::string &out)
    {
        char *in = const_cast<char *>(bytes.data());
        std::size_t inLeft = bytes.size();
        while (inLeft > 0) {
            char buffer[1024];
            char *to = buffer;
            std::size_t toLeft = sizeof buffer;
            const std::size_t result = iconv(m_cd, &in, &inLeft, &to, &toLeft);
            // Saved at once, because the append may allocate and overwrite errno.
            const int error = errno;
            out.append(buffer, static_cast<std::size_t>(to - buffer));
            // E2BIG only means the buffer is full: in and inLeft have advanced, so the next round
            // carries on with an empty buffer.
            if (result != static_cast<std::size_t>(-1) || error == E2BIG)
                continue;
            // EILSEQ or EINVAL (a sequence cut by the end of the field).
            AppendLatin1(out, static_cast<unsigned char>(*in));
            ++in;
            --inLeft;
            // Back to the initial shift state, so the failed sequence does not affect the bytes
            // after it.
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        // The shift state of a stateful code page ends with the field.
        char buffer[64];
        char *to = buffer;
        std::size_t toLeft = sizeof buffer;
        if (iconv(m_cd, nullptr, nullptr, &to, &toLeft) != static_cast<std::size_t>(-1))
            out.append(buffer, static_cast<std::size_t>(to - buffer));
    }

  private:
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
    iconv_t m_cd;
};
} // namespace

bool IsValidUtf8(std::string_view bytes)
{
    for (std::size_t i = 0, n; i < bytes.size(); i += n) {
        // Zero returns before the loop adds n, so each step moves forward.
        n = Utf8Length(bytes, i);
        if (n == 0)
            return false;
    }
    return true;
}

bool IsUsableCodePage(const std::string &name)
{
    if (name.empty())
        return false;
    CConverter converter(name);
    if (!converter.IsOpen())
        return false;
    std::string ascii;
    // Printable ASCII must come out unchanged, which rules out encodings such as UTF-16 or EBCDIC.
    for (char c = 0x20; c < 0x7F; ++c)
        ascii += c;
    std::string text;
    converter.Convert(ascii, text);
    return text == ascii;
}

std::string DecodeTagText(std::string_view bytes, const std::string &codePage)
{
    // UTF-8 wins over the code page: C3 A9 reads as one letter even where the code page has two
    // characters for it.
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() * 2);
    CConverter converter(codePage);
    if (converter.IsOpen()) {
        converter.Convert(bytes, text);
        return text;
    }
    CConverter fallback(kDefaultTagCodePage);
    if (fallback.IsOpen()) {
        fallback.Convert(bytes, text);
    } else {
        for (unsigned char b : bytes)
            AppendLatin1(text, b);
    }
    return text;
}

const std::string &TagCodePage()
{
    return g_codePage;
}

// The name is stored unchecked; if iconv cannot open it, DecodeTagText uses the default code page.
void SetTagCodePage(const std::string &name)
{
    g_codePage = name;
}

std::string DecodeTagText(std::string_view bytes)
{
    return DecodeTagText(bytes, g_codePage);
}

// Empty means success or an unset variable; a message means the previous code page still stands.
std::string ApplyTagCodePageVariable()
{
    const char *value = std::getenv(kTagCodePageVariable);
    if (!value || value[0] == '\0')
        return {};
    if (!IsUsableCodePage(value))
        return std::string(kTagCodePageVariable) + ": '" + DecodeTagText(value) +
               "' is not a code page this system converts from ASCII-compatible bytes (see iconv -l)";
    SetTagCodePage(value);
    return {};
}
