/*
 * Decodes the bytes to UTF-8, then makes a QString of them.
 */
#include "widgets/DisplayText.h"

#include "text/TagText.h"

QString DisplayText(std::string_view bytes)
{
    const std::string text = DecodeTagText(bytes);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
