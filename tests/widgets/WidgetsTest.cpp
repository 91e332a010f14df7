#include "widgets/BitmapStatic.h"
#include "widgets/DisplayText.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

TEST(DisplayText, Utf8WhereValidElseWindows1252)
{
    EXPECT_EQ(DisplayText("plain"), QString("plain"));
    EXPECT_EQ(DisplayText("caf\xc3\xa9"), QString::fromUtf8("caf\xc3\xa9"));
    EXPECT_EQ(DisplayText("caf\xe9"), QString::fromUtf8("caf\xc3\xa9"));
    EXPECT_EQ(DisplayText("\x80\x81"), QString(QChar(0x20AC)) + QChar(0x81));
    EXPECT_EQ(DisplayText(std::string_view("a\0b", 3)).size(), 3);
}

TEST(BitmapStatic, NotifyingControlReportsClicksOthersLetPressesThrough)
{
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name};
    QApplication app(argc, argv);
    QWidget parent;
    parent.resize(100, 100);
    CBitmapStatic button(1004, true, &parent), background(1023, false, &parent);
    button.setGeometry(0, 0, 20, 20);
    background.setGeometry(40, 40, 20, 20);
    int clicked = 0;
    button.SetClickHandler([&](int id) { clicked = id; });
    parent.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicked, 1004);
    EXPECT_TRUE(background.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(button.testAttribute(Qt::WA_TransparentForMouseEvents));
}
