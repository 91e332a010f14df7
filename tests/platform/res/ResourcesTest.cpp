#include "platform/res/Resources.h"

#include <QGuiApplication>
#include <QImage>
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

TEST(MenuTemplate, ParsesPopupsItemsAndSeparatorsAndRejectsMalformedRows)
{
    auto m = ParseMenuTemplate("# comment\npopup File\nitem 7 Open it\nseparator\npopup Edit\nitem 8 Cut\n");
    ASSERT_TRUE(m);
    ASSERT_EQ(m->m_popups.size(), 2u);
    EXPECT_EQ(m->m_popups[0].m_text, "File");
    ASSERT_EQ(m->m_popups[0].m_items.size(), 2u);
    EXPECT_EQ(m->m_popups[0].m_items[0].m_id, 7);
    EXPECT_EQ(m->m_popups[0].m_items[0].m_text, "Open it");
    EXPECT_EQ(m->m_popups[0].m_items[1].m_id, 0);
    EXPECT_EQ(m->m_popups[1].m_items[0].m_text, "Cut");
    EXPECT_FALSE(ParseMenuTemplate("item 7 Open\n"));            // before any popup
    EXPECT_FALSE(ParseMenuTemplate("popup F\nitem x Open\n"));   // no id
    EXPECT_FALSE(ParseMenuTemplate("popup F\nitem 7\n"));        // no text
    EXPECT_FALSE(ParseMenuTemplate("popup F\nbutton 7 Open\n")); // unknown row
}

// The other dialogs' tables and the playlist window's menu are built in and
// parse; their sizes are the windows' own.
TEST(Resources, DialogAndMenuTables)
{
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name};
    QGuiApplication app(argc, argv);
    const SDialogTemplate playlist = LoadDialogTemplate(153);
    EXPECT_EQ(playlist.m_title, "Kestrofon List ");
    EXPECT_EQ(playlist.m_width, 182);
    EXPECT_EQ(playlist.m_height, 171);
    ASSERT_TRUE(playlist.Find(1016));
    EXPECT_EQ(playlist.Find(1016)->m_kind, SDialogControl::Kind::ListBox);
    const SDialogTemplate edit = LoadDialogTemplate(170);
    EXPECT_EQ(edit.m_title, "Edit Track");
    EXPECT_EQ(edit.m_controls.size(), 16u);
    EXPECT_EQ(edit.Find(1038)->m_kind, SDialogControl::Kind::Memo);
    EXPECT_EQ(edit.Find(1029)->m_kind, SDialogControl::Kind::Combo);
    EXPECT_EQ(LoadDialogTemplate(180).m_title, "Kestrofon About");
    const SMenuTemplate menu = LoadMenuTemplate(154);
    ASSERT_EQ(menu.m_popups.size(), 3u);
    EXPECT_EQ(menu.m_popups[0].m_items.size(), 8u); // two files, the list's three, Close; two lines
    EXPECT_EQ(menu.m_popups[2].m_items[0].m_id, 32779);
    EXPECT_TRUE(LoadMenuTemplate(1).m_popups.empty());
}

// The windows' icon is the hicolor theme's pictures, the yellow record. At
// 16 px it is drawn on whole pixels: no pixel is half transparent or a blend,
// each is one of the skin's colours, and the hole in the middle is black.
TEST(Resources, ApplicationIconIsSharpAt16Pixels)
{
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name};
    QGuiApplication app(argc, argv);
    const QImage theme(QStringLiteral(":/icon/hicolor/16x16/apps/kestrofon.png"));
    ASSERT_EQ(theme.size(), QSize(16, 16));
    const QImage icon =
        LoadApplicationIcon().pixmap(QSize(16, 16), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(icon, theme.convertToFormat(QImage::Format_ARGB32));

    const QList<QRgb> skin{qRgb(255, 255, 0), qRgb(128, 128, 0), qRgb(0, 0, 0), qRgb(255, 255, 255)};
    int yellow = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QRgb pixel = icon.pixel(x, y);
            const int alpha = qAlpha(pixel);
            ASSERT_TRUE(alpha == 0 || alpha == 255) << x << "," << y << " alpha " << alpha;
            EXPECT_TRUE(alpha == 0 || skin.contains(pixel)) << x << "," << y << std::hex << " colour " << pixel;
            yellow += pixel == skin[0];
        }
    }
    EXPECT_GT(yellow, 16 * 16 / 3);
    EXPECT_EQ(icon.pixel(7, 7), skin[2]);
    EXPECT_EQ(icon.pixel(8, 8), skin[2]);
}
