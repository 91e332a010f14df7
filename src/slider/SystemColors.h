#pragma once
// Colour values as the readouts use them: a 32-bit word with red in the low
// byte, then green, then blue; and the desktop's 3D colours in that form.

#include <QColor>

#include <cstdint>

using ColorRef = std::uint32_t;

constexpr ColorRef Rgb(int r, int g, int b)
{
    return static_cast<ColorRef>(r & 0xFF) | (static_cast<ColorRef>(g & 0xFF) << 8) |
           (static_cast<ColorRef>(b & 0xFF) << 16);
}
constexpr int RedOf(ColorRef c)
{
    return static_cast<int>(c & 0xFF);
}
constexpr int GreenOf(ColorRef c)
{
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int BlueOf(ColorRef c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}

inline QColor ToQColor(ColorRef c)
{
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

// The four 3D colours of the desktop, read from the application's palette
// (button face, its shadow and highlight, and the dark shadow).
enum class ESysColor { BtnFace, BtnShadow, BtnHighlight, DkShadow3D };
ColorRef GetSysColor(ESysColor which);
