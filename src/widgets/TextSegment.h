#pragma once
// One run of text of a text label: its bytes, a style word and a background
// colour. Colours are packed words, red in the low byte, then green, then
// blue. Style bits 0-23: the text colour; bit 24 bold, 25 italic, 26
// underline. A value type.

#include <QColor>

#include <cstdint>
#include <string>

class CTextSegment
{
public:
    static constexpr std::uint32_t kBold = 1u << 24;
    static constexpr std::uint32_t kItalic = 1u << 25;
    static constexpr std::uint32_t kUnderline = 1u << 26;

    CTextSegment();
    // A background of -1 is taken as the button-face colour of this moment.
    CTextSegment(std::string text, int style, int background);

    std::string m_text;
    std::uint32_t m_style = 0;
    std::uint32_t m_background = 0;

    // The desktop's button-face colour now, as a packed word.
    static std::uint32_t ButtonFaceColor();
    static std::uint32_t Pack(const QColor &colour);
    static QColor Unpack(std::uint32_t colour);
};
