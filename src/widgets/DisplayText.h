#pragma once
// Byte strings (paths, tag fields) become text only for display: UTF-8 where
// the bytes are valid UTF-8, else Windows-1252, so every byte shows as some
// character and nothing is lost or replaced by a question mark.

#include <QString>

#include <string_view>

QString DisplayText(std::string_view bytes);
