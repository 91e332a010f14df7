#include "platform/res/Resources.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

TEST(DialogTemplate, ParsesRowsAndRejectsMalformedOnes)
{
    auto d = ParseDialogTemplate("# comment\ndialog 10 20 My Title\ncontrol 5 bitmap 7 1 2 3 4 1 -\n"
                                 "control 6 text 0 0 0 9 9 0 Some text\n");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->m_width, 10);
    EXPECT_EQ(d->m_title, "My Title");
    ASSERT_EQ(d->m_controls.size(), 2u);
    EXPECT_EQ(d->Find(5)->m_bitmapId, 7);
    EXPECT_TRUE(d->Find(5)->m_notify);
    EXPECT_EQ(d->Find(5)->m_text, "");
    EXPECT_EQ(d->Find(6)->m_text, "Some text");
    EXPECT_EQ(d->Find(7), nullptr);

    EXPECT_FALSE(ParseDialogTemplate("control 5 bitmap 7 1 2 3 4 1 -\n")); // no dialog row
    EXPECT_FALSE(ParseDialogTemplate("dialog 1 1 T\ncontrol 5 round 7 1 2 3 4 1 -\n"));
    EXPECT_FALSE(ParseDialogTemplate("dialog 1 1 T\ncontrol 5 bitmap x\n"));
}

// Every bitmap the player window's table names is built in, at the size of
// its control.
TEST(Resources, PlayerWindowTableAndItsBitmaps)
{
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name};
    QGuiApplication app(argc, argv);
    const SDialogTemplate d = LoadDialogTemplate(102);
    EXPECT_EQ(d.m_width, 214);
    EXPECT_EQ(d.m_height, 51);
    EXPECT_EQ(d.m_title, "Kestrofon");
    EXPECT_EQ(d.m_controls.size(), 16u);
    for (const SDialogControl &c : d.m_controls) {
        if (c.m_bitmapId == 0)
            continue;
        const QPixmap pixmap = LoadResourceBitmap(c.m_bitmapId);
        ASSERT_FALSE(pixmap.isNull()) << c.m_bitmapId;
        EXPECT_NEAR(pixmap.width(), c.m_width * kDialogUnitPixels, 2) << c.m_bitmapId;
        EXPECT_EQ(pixmap.height(), c.m_height * kDialogUnitPixels) << c.m_bitmapId;
    }
    EXPECT_TRUE(LoadResourceBitmap(1).isNull());
}
