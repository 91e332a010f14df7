/*
 * Turns a line-based text table into a dialog template and looks up controls in it. Each line is
 * split into words, and its first word selects the row type; the kind word goes through ParseKind.
 * One bad row discards the whole result, so a caller gets a complete template or none.
 */
#include "platform/res/DialogTemplate.h"

#include <sstream>

// Searches in table order and returns the first match, so for the shared id -1 that is the first
// such control. The pointer goes into m_controls and is valid only until that vector changes.
const SDialogControl *SDialogTemplate::Find(int id) const
{
    for (const SDialogControl &c : m_controls)
        if (c.m_id == id)
            return &c;
    return nullptr;
}

namespace {
bool ParseKind(const std::string &word, SDialogControl::Kind &kind)
{
    if (word == "bitmap")
        kind = SDialogControl::Kind::Bitmap;
    else if (word == "text")
        kind = SDialogControl::Kind::Text;
    else if (word == "hidden")
        kind = SDialogControl::Kind::Hidden;
    else if (word == "label")
        kind = SDialogControl::Kind::Label;
    else if (word == "button")
        kind = SDialogControl::Kind::Button;
    else if (word == "defbutton")
        kind = SDialogControl::Kind::DefButton;
    else if (word == "listbox")
        kind = SDialogControl::Kind::ListBox;
    else if (word == "edit")
        kind = SDialogControl::Kind::Edit;
    else if (word == "memo")
        kind = SDialogControl::Kind::Memo;
    else if (word == "combo")
        kind = SDialogControl::Kind::Combo;
    else
        return false;
    return true;
}
} // namespace

std::optional<SDialogTemplate> ParseDialogTemplate(std::string_view text)
{
    SDialogTemplate dialog;
    bool haveDialog = false;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string head;
        if (!(words >> head) || head[0] == '#')
            continue;
        if (head == "dialog") {
            if (!(words >> dialog.m_width >> dialog.m_height))
                return std::nullopt;
            // The rest of the line is the title, so it may contain spaces.
            std::getline(words >> std::ws, dialog.m_title);
            haveDialog = true;
        } else if (head == "control") {
            SDialogControl c;
            std::string kind;
            int notify = 0;
            // For example, "control 5 button 0 10 20 40 14 1 OK" gives id 5, no bitmap, position
            // 10,20, size 40 by 14, notify on and the text "OK".
            if (!(words >> c.m_id >> kind >> c.m_bitmapId >> c.m_x >> c.m_y >> c.m_width >> c.m_height >> notify) ||
                !ParseKind(kind, c.m_kind))
                return std::nullopt;
            c.m_notify = notify != 0;
            std::getline(words >> std::ws, c.m_text);
            // A lone dash stands for no text.
            if (c.m_text == "-")
                c.m_text.clear();
            dialog.m_controls.push_back(std::move(c));
        } else {
            return std::nullopt;
        }
    }
    if (!haveDialog)
        return std::nullopt;
    return dialog;
}
