/*
 * Builds a menu bar from a line-based text table, where each item or separator joins the popup
 * most recently started. A bad row rejects the whole table, while a table with no rows gives an
 * empty menu.
 */
#include "platform/res/MenuTemplate.h"

#include <sstream>

std::optional<SMenuTemplate> ParseMenuTemplate(std::string_view text)
{
    SMenuTemplate menu;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string head;
        if (!(words >> head) || head[0] == '#')
            continue;
        if (head == "popup") {
            SMenuPopup popup;
            std::getline(words >> std::ws, popup.m_text);
            if (popup.m_text.empty())
                return std::nullopt;
            menu.m_popups.push_back(std::move(popup));
            continue;
        }
        if (menu.m_popups.empty())
            return std::nullopt;
        // A separator keeps the default id 0, which is why an item's id must be above 0.
        SMenuItem item;
        if (head == "item") {
            if (!(words >> item.m_id) || item.m_id <= 0)
                return std::nullopt;
            // Skips the blanks after the id, then takes the whole rest as text, spaces included.
            std::getline(words >> std::ws, item.m_text);
            if (item.m_text.empty())
                return std::nullopt;
        } else if (head != "separator") {
            return std::nullopt;
        }
        menu.m_popups.back().m_items.push_back(std::move(item));
    }
    return menu;
}
