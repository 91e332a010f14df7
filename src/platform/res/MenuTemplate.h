#pragma once
// A menu resource as a data table: the menus of a menu bar, each with its
// commands and separators. Parsed from the text tables in res/menus/.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SMenuItem {
    int m_id = 0; // 0: a separator
    std::string m_text;
};

struct SMenuPopup {
    std::string m_text;
    std::vector<SMenuItem> m_items;
};

struct SMenuTemplate {
    std::vector<SMenuPopup> m_popups; // left to right
};

// Parses a table; nullopt on any malformed row or an item before the first popup.
std::optional<SMenuTemplate> ParseMenuTemplate(std::string_view text);
