/*
 * Turns a printf format and a number into text. FormatInt and FormatFloat both go through Apply,
 * which has ParseFormat classify the format's conversion and rebuild its text, then casts the
 * number to the type that conversion reads. The rebuilt text and the cast must agree, so a
 * conversion newly accepted in ParseFormat needs a matching case in Apply. A format that is
 * refused leads to the plain number.
 */
#include "slider/DisplayFormat.h"

#include <cstdio>
#include <cstring>

int TruncateToInt(double value)
{
    // Written as a negated test so that NaN, for which both comparisons are false, gives 0 too.
    // The bounds lie just inside the 64-bit range, beyond which the cast would be undefined.
    if (!(value > -9.2e18 && value < 9.2e18))
        return 0;
    // Going through unsigned types drops the high bits: 4294967298.0 (2^32 + 2) gives 2, while
    // -1.5 gives -1.
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(value))));
}

namespace
{
enum class EConversion { Invalid, Signed, Unsigned, Floating };

// A printf format with exactly one conversion, rebuilt without length
// modifiers so that the argument's type is ours to choose.
struct SFormat {
    EConversion m_kind = EConversion::Invalid;
    std::string m_text;
};

SFormat ParseFormat(const std::string &format)
{
    SFormat parsed;
    std::string out;
    bool seen = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // An escaped percent sign takes no argument, so it is copied as a pair and not counted:
        // "%d%%" with 50 gives "50%".
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += "%%";
            ++i;
            continue;
        }
        // A second conversion would read an argument that Apply does not pass.
        if (seen)
            return {};
        seen = true;
        std::string directive = "%";
        std::size_t j = i + 1;
        while (j < format.size() && std::strchr("-+ #0", format[j]))
            directive += format[j++];
        while (j < format.size() && format[j] >= '0' && format[j] <= '9')
            directive += format[j++];
        if (j < format.size() && format[j] == '.') {
            directive += format[j++];
            while (j < format.size() && format[j] >= '0' && format[j] <= '9')
                directive += format[j++];
        }
        // Length modifiers are skipped, not copied: "%ld" becomes "%d", which matches the int
        // passed for it.
        while (j < format.size() && std::strchr("hlLqjzt", format[j]))
            ++j;
        // Refuses a format that ends inside its conversion, such as a lone "%", and flags, width
        // and precision that come to more than 12 characters with the percent sign.
        if (j >= format.size() || directive.size() > 12)
            return {};
        const char conversion = format[j];
        if (std::strchr("di", conversion))
            parsed.m_kind = EConversion::Signed;
        else if (std::strchr("ouxX", conversion))
            parsed.m_kind = EConversion::Unsigned;
        else if (std::strchr("eEfFgGaA", conversion))
            parsed.m_kind = EConversion::Floating;
        else
            return {};
        out += directive + conversion;
        i = j;
    }
    if (!seen)
        return {};
    parsed.m_text = out;
    return parsed;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// integral tells which of whole and real holds the value; the other one is ignored.
std::string Apply(const std::string &format, bool integral, long long whole, double real)
{
    const SFormat parsed = ParseFormat(format);
    char text[512];
    switch (parsed.m_kind) {
    case EConversion::Signed:
        // A double is truncated for an integer conversion: "%d" with 3.9 gives "3".
        std::snprintf(text, sizeof text, parsed.m_text.c_str(),
                      static_cast<int>(integral ? whole : TruncateToInt(real)));
        break;
    case EConversion::Unsigned:
        // A negative value wraps to unsigned: "%x" with -1 gives "ffffffff".
        std::snprintf(text, sizeof text, parsed.m_text.c_str(),
                      static_cast<unsigned>(integral ? whole : TruncateToInt(real)));
        break;
    case EConversion::Floating:
        // An int is widened for a floating conversion: "%.1f" with 5 gives "5.0".
        std::snprintf(text, sizeof text, parsed.m_text.c_str(), integral ? static_cast<double>(whole) : real);
        break;
    case EConversion::Invalid:
        if (integral)
            std::snprintf(text, sizeof text, "%lld", whole);
        else
            std::snprintf(text, sizeof text, "%g", real);
        break;
    }
    return text;
}
#pragma GCC diagnostic pop
} // namespace

std::string FormatInt(const std::string &format, int value)
{
    return Apply(format, true, value, 0.0);
}

std::string FormatFloat(const std::string &format, double value)
{
    return Apply(format, false, 0, value);
}
