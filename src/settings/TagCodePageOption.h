#pragma once
// The player's --tag-codepage NAME: the legacy code page of tag text that is
// not UTF-8. Given, it is checked, used and remembered in the settings file
// ("tags/codepage"); not given, the remembered one is used, else Windows-1252.

#include <QCommandLineParser>
#include <QString>

#include <optional>
#include <string>

void AddTagCodePageOption(QCommandLineParser &parser);

// Applies the parsed option (see above). A name that is not a usable code page
// is told on standard error and gives false; nothing is remembered then. A
// remembered name that is no longer usable is passed over.
bool ApplyTagCodePageOption(const QCommandLineParser &parser, const QString &settingsPath);
// The same for a name parsed elsewhere; no name stands for the option not given.
bool ApplyTagCodePage(const std::optional<std::string> &name, const QString &settingsPath);
