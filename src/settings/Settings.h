#pragma once
// The player's settings file: $XDG_CONFIG_HOME/kestrofon/kestrofon.conf (by
// default ~/.config/kestrofon/kestrofon.conf), an INI file read and written
// through QSettings. It holds what the user leaves behind: the windows'
// places and the tags' code page.

#include <QString>

// The settings file: the user's, checked each time (see UsableSettingsFile).
QString DefaultSettingsPath();

// The file QSettings may open for the settings file at path. QSettings waits
// in open() on a named pipe and fails on other files that are not regular, so
// only a regular file (or a link to one) or nothing at all is used as it is.
// Anything else is moved aside to "<path>.unreadable" (numbered when that
// exists) and the settings start afresh at path; when it cannot be moved, the
// settings of this run go to a private temporary file and are not kept. Either
// is said on standard error.
QString UsableSettingsFile(const QString &path);
