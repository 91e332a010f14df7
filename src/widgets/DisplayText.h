#pragma once
// Byte strings (paths, tag fields) become text only for display, by the rule
// of text/TagText.h: UTF-8 where the bytes are valid UTF-8, else the chosen
// legacy code page (Windows-1252 unless the user chose another), so every
// byte shows as some character and nothing is lost or replaced by a question
// mark. The bytes themselves are never changed.

#include <QString>

#include <string_view>

QString DisplayText(std::string_view bytes);
