#pragma once
// The player's settings file: $XDG_CONFIG_HOME/kestrofon/kestrofon.conf (by
// default ~/.config/kestrofon/kestrofon.conf), an INI file read and written
// through QSettings. It holds what the user leaves behind: the windows'
// places and the tags' code page.

#include <QString>

QString DefaultSettingsPath();
