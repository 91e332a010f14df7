// The player's --tag-codepage: used and remembered when given, the remembered
// one otherwise, a code page the converter cannot use refused.
#include "settings/TagCodePageOption.h"
#include "text/TagText.h"
#include "support/ScratchDir.h"

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

namespace
{
bool Apply(const QStringList &arguments, const QString &settings)
{
    QCommandLineParser parser;
    AddTagCodePageOption(parser);
    EXPECT_TRUE(parser.parse(QStringList{"kestrofon"} + arguments));
    return ApplyTagCodePageOption(parser, settings);
}

TEST(TagCodePageOption, GivenRememberedOrRefused)
{
    ScratchDir dir("kestrofon-codepage");
    const QString settings = QString::fromStdString(dir.Path("kestrofon.conf"));
    const std::string before = TagCodePage();

    EXPECT_TRUE(Apply({}, settings)); // nothing given, nothing remembered: the default
    EXPECT_EQ(TagCodePage(), kDefaultTagCodePage);

    EXPECT_TRUE(Apply({"--tag-codepage", "cp1251"}, settings));
    EXPECT_EQ(TagCodePage(), "cp1251");
    EXPECT_EQ(QSettings(settings, QSettings::IniFormat).value("tags/codepage").toString(), "cp1251");

    SetTagCodePage(kDefaultTagCodePage);
    EXPECT_TRUE(Apply({}, settings)); // a later start
    EXPECT_EQ(TagCodePage(), "cp1251");

    EXPECT_FALSE(Apply({"--tag-codepage", "UTF-16"}, settings));
    EXPECT_EQ(TagCodePage(), "cp1251");
    EXPECT_EQ(QSettings(settings, QSettings::IniFormat).value("tags/codepage").toString(), "cp1251");

    QSettings(settings, QSettings::IniFormat).setValue("tags/codepage", "gone-from-this-system");
    SetTagCodePage(kDefaultTagCodePage);
    EXPECT_TRUE(Apply({}, settings)); // a remembered name no longer usable is passed over
    EXPECT_EQ(TagCodePage(), kDefaultTagCodePage);
    SetTagCodePage(before);
}
} // namespace
