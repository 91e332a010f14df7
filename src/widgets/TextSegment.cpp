/*
 * Makes text runs whose background is settled at construction, and converts colours to and from
 * packed words.
 */
#include "widgets/TextSegment.h"

#include <QGuiApplication>
#include <QPalette>

CTextSegment::CTextSegment() : m_background(ButtonFaceColor()) {}

CTextSegment::CTextSegment(std::string text, int style, int background)
    : m_text(std::move(text)), m_style(static_cast<std::uint32_t>(style)),
      m_background(background == -1 ? ButtonFaceColor() : static_cast<std::uint32_t>(background))
{
}

std::uint32_t CTextSegment::ButtonFaceColor()
{
    // Without an application object there is no palette to ask, so a light grey is used, packed as
    // 0xC0C0C0.
    if (!qGuiApp)
        return Pack(QColor(192, 192, 192));
    return Pack(QGuiApplication::palette().color(QPalette::Active, QPalette::Button));
}

std::uint32_t CTextSegment::Pack(const QColor &colour)
{
    return static_cast<std::uint32_t>(colour.red()) | static_cast<std::uint32_t>(colour.green()) << 8 |
           static_cast<std::uint32_t>(colour.blue()) << 16;
}

QColor CTextSegment::Unpack(std::uint32_t colour)
{
    // Bits 24 and up are masked off, so a style word's flags don't disturb its colour.
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}
