/*
 * Checks that DisplayText picks the encoding from the bytes themselves, falling back when they are
 * not valid UTF-8.
 */
#include "widgets/DisplayText.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

TEST(DisplayText, Utf8WhereValidElseWindows1252)
{
    EXPECT_EQ(DisplayText("plain"), QString("plain"));
    EXPECT_EQ(DisplayText("caf\xc3\xa9"), QString::fromUtf8("caf\xc3\xa9"));
    EXPECT_EQ(DisplayText("caf\xe9"), QString::fromUtf8("caf\xc3\xa9"));
    // Windows-1252 maps 0x80 to the euro sign but leaves 0x81 undefined, so that byte keeps its
    // number.
    EXPECT_EQ(DisplayText("\x80\x81"), QString(QChar(0x20AC)) + QChar(0x81));
    EXPECT_EQ(DisplayText(std::string_view("a\0b", 3)).size(), 3);
}

