/*
 * Declares the code page option and puts the chosen name into force through SetTagCodePage.
 * ApplyTagCodePageOption only turns the parser's answer into an optional name, so both ways in
 * share the checks of ApplyTagCodePage. The option has to be added before the parser runs and
 * applied after it.
 */
#include "settings/TagCodePageOption.h"

#include "text/TagText.h"

#include <QSettings>

#include <cstdio>

namespace
{
const QString kOptionName = QStringLiteral("tag-codepage");
const QString kSettingsKey = QStringLiteral("tags/codepage");
} // namespace

void AddTagCodePageOption(QCommandLineParser &parser)
{
    parser.addOption(QCommandLineOption(
        kOptionName,
        QStringLiteral("Read tag text that is not UTF-8 in this code page (any name iconv -l lists, e.g. cp1251, "
                       "KOI8-R, BIG5); remembered for later starts. Default: CP1252."),
        QStringLiteral("codepage")));
}

bool ApplyTagCodePageOption(const QCommandLineParser &parser, const QString &settingsPath)
{
    std::optional<std::string> name;
    // value() gives an empty string for an option that was not given, so isSet tells that apart
    // from a name given as empty, which is checked like any other.
    if (parser.isSet(kOptionName))
        name = parser.value(kOptionName).toStdString();
    return ApplyTagCodePage(name, settingsPath);
}

bool ApplyTagCodePage(const std::optional<std::string> &given, const QString &settingsPath)
{
    QSettings settings(settingsPath, QSettings::IniFormat);
    if (given) {
        const std::string &name = *given;
        // Checked before anything is set or stored, so a refused name leaves the code page in use
        // as it was.
        if (!IsUsableCodePage(name)) {
            std::fprintf(stderr,
                         "kestrofon: --tag-codepage: '%s' is not a code page this system converts from "
                         "ASCII-compatible bytes (see iconv -l)\n",
                         name.c_str());
            return false;
        }
        SetTagCodePage(name);
        settings.setValue(kSettingsKey, QString::fromStdString(name));
        return true;
    }
    const std::string remembered = settings.value(kSettingsKey).toString().toStdString();
    // An unusable remembered name stays in the file and does not count as a failure.
    if (!remembered.empty() && IsUsableCodePage(remembered))
        SetTagCodePage(remembered);
    return true;
}
