#pragma once
// A dialog resource as a data table: the window's size and title and its
// controls, sizes in dialog units. Parsed from the text tables in res/dialogs/.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SDialogControl {
    // Bitmap, Text and Hidden are the player's statics; the others are the
    // standard controls of the other dialogs (Memo: a multi-line, read-only
    // edit with a vertical scroll bar; Combo: a drop-down with an edit field).
    enum class Kind { Bitmap, Text, Hidden, Label, Button, DefButton, ListBox, Edit, Memo, Combo };
    int m_id = 0; // -1: a control that is never addressed (a label)
    Kind m_kind = Kind::Text;
    int m_bitmapId = 0; // 0: none
    int m_x = 0, m_y = 0, m_width = 0, m_height = 0;
    bool m_notify = false; // tells its parent of clicks
    std::string m_text;
};

struct SDialogTemplate {
    int m_width = 0, m_height = 0;
    std::string m_title;
    std::vector<SDialogControl> m_controls; // in table order

    const SDialogControl *Find(int id) const;
};

// One dialog unit is two pixels both ways (the 12-point system font's base units).
constexpr int kDialogUnitPixels = 2;

// Parses a table; nullopt on any malformed row (the tables are built in, so
// a bad one is a build error to be caught by the tests, not a runtime case).
std::optional<SDialogTemplate> ParseDialogTemplate(std::string_view text);
