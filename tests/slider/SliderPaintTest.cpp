// The readouts' pictures, pixel for pixel, against small committed PNGs
// (tests/slider/pictures; KESTROFON_UPDATE_PICTURES=1 writes them afresh),
// and the drawing surface's and the bevel painter's own rules.
#include "slider/BevelPainter.h"
#include "slider/OffscreenDC.h"
#include "slider/SkinSlider.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
// The classic 3D colours, so that the pictures do not follow the desktop's theme.
void UseClassicColours()
{
    // Starts from the current palette, so just the four roles below change. The palette is
    // application-wide and stays set after the calling test.
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Button, QColor(192, 192, 192));
    palette.setColor(QPalette::Dark, QColor(128, 128, 128));
    palette.setColor(QPalette::Light, QColor(255, 255, 255));
    palette.setColor(QPalette::Shadow, QColor(64, 64, 64));
    QApplication::setPalette(palette);
}

QImage Render(CSkinSlider &slider, QSize size, qreal ratio)
{
    slider.resize(size);
    // The image is sized in device pixels while the painter works in logical ones: 130 x 44 at
    // ratio 2 gives 260 x 88. The ratio must be set before the painter is opened on the image.
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    // Magenta remains wherever Paint leaves a pixel untouched, so a gap shows up in the
    // comparison.
    image.fill(QColor(255, 0, 255));
    QPainter painter(&image);
    slider.Paint(painter);
    return image;
}

// Compares with the committed picture; tells the first pixel that differs.
void ExpectPicture(const QImage &image, const std::string &name)
{
    const char *dir = std::getenv("KESTROFON_SLIDER_PICTURES");
    // A failed ASSERT leaves this helper only; the calling test goes on with its next case.
    ASSERT_NE(dir, nullptr);
    const QString path = QString::fromStdString(std::string(dir) + "/" + name + ".png");
    // When updating, the picture is written and nothing is compared, so such a run says nothing
    // about whether the drawing still matches.
    if (std::getenv("KESTROFON_UPDATE_PICTURES")) {
        ASSERT_TRUE(image.save(path, "PNG")) << name;
        return;
    }
    QImage expected(path);
    ASSERT_FALSE(expected.isNull()) << "missing " << path.toStdString();
    // The PNG may load in another pixel format; converting it to the rendered image's format makes
    // the pixel values directly comparable.
    expected = expected.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(expected.size(), image.size()) << name;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != expected.pixel(x, y)) {
                // std::hex comes after the coordinates, so those print in decimal and just the two
                // colours in hexadecimal.
                ADD_FAILURE() << name << ": pixel (" << x << ", " << y << ") is " << std::hex << image.pixel(x, y)
                              << ", the picture has " << expected.pixel(x, y);
                // One report per picture is enough; a shifted drawing would otherwise add a
                // failure for nearly every pixel.
                return;
            }
}

enum class EReadout { Time, Volume };
// Both sizes take two pixels to a dialog unit: 65 x 22 gives 130 x 44, and 47 x 8 gives 94 x 16.
constexpr QSize kTimeSize(130, 44);  // placeholder 1017: 65 x 22 dialog units
constexpr QSize kVolumeSize(94, 16); // placeholder 1042: 47 x 8

void SetUpReadout(CSkinSlider &slider, EReadout which)
{
    if (which == EReadout::Time) {
        slider.m_minChars = 8;
        slider.SetDisplayFormat("%5.2f");
        slider.m_segmentColor = Rgb(106, 255, 255);
        slider.m_bar.SetBaseColor(Rgb(215, 103, 218));
    } else {
        // The volume readout keeps the slider's own segment and bar colours; the time readout
        // replaces both.
        slider.m_minChars = 5;
        slider.SetDisplayFormat("%5d");
    }
}
} // namespace

TEST(SliderPictures, DigitsGhostsAndTheBarAtBothSizes)
{
    UseClassicColours();
    struct Case {
        const char *name;
        EReadout which;
        const char *text;
        bool ghosts;
        float maximum, value;
        qreal ratio;
    } cases[] = {
        {"time-00-00-no-range", EReadout::Time, "00:00", true, 0.0f, 0.0f, 1},
        {"time-0.00-empty", EReadout::Time, "0.00", true, 180.0f, 0.0f, 1},
        {"time-12-34-half", EReadout::Time, "12:34", true, 100.0f, 50.0f, 1},
        {"time-65536-full", EReadout::Time, "65536", true, 100.0f, 100.0f, 1},
        {"time-minus-1.5-no-ghosts", EReadout::Time, "-1.5", false, 100.0f, 50.0f, 1},
        {"time-too-long", EReadout::Time, "1234567890", true, 100.0f, 3.0f, 1},
        {"time-12-34-half-ratio2", EReadout::Time, "12:34", true, 100.0f, 50.0f, 2},
        {"volume-65536-full", EReadout::Volume, "65536", true, 65536.0f, 65536.0f, 1},
        {"volume-00000-empty", EReadout::Volume, "0", true, 65536.0f, 0.0f, 1},
        {"volume-12-34-half", EReadout::Volume, "12:34", true, 65536.0f, 32768.0f, 1},
        {"volume-half-ratio2", EReadout::Volume, "32768", true, 65536.0f, 32768.0f, 2},
    };
    for (const Case &c : cases) {
        // A new slider for each case, so no text, range or colour carries over from the one
        // before.
        CSkinSlider slider(nullptr, nullptr);
        SetUpReadout(slider, c.which);
        slider.m_ghostSegments = c.ghosts;
        slider.m_rangeMin = 0.0f;
        slider.m_rangeMax = c.maximum;
        slider.m_value = c.value;
        // The text is set independently of the value, which here matters for the bar: "1234567890"
        // goes with a value of 3 out of 100.
        slider.SetDisplayText(c.text);
        const QSize size = c.which == EReadout::Time ? kTimeSize : kVolumeSize;
        const QImage image = Render(slider, size, c.ratio);
        EXPECT_EQ(image.size(), size * c.ratio) << c.name; // drawn at the device's own pixels
        ExpectPicture(image, c.name);
    }
}

// The worked example: a client area 40 pixels high gives u = 1 and L = 11;
// "3:45" in eight characters has its cells at 0, 15, 30, 45, 60, 72, 84, 99.
TEST(SliderPictures, GeometryOfAFortyPixelClientArea)
{
    UseClassicColours();
    CSkinSlider slider(nullptr, nullptr);
    slider.m_minChars = 8;
    // Without ghosts an unlit segment leaves the background, so the checks beside the lit pixels
    // stay unambiguous.
    slider.m_ghostSegments = false;
    slider.m_showBar = true;
    // Four characters in eight cells are right-aligned: the cells at 0, 15, 30 and 45 stay blank
    // and '3' lands at 60.
    slider.SetDisplayText("3:45");
    const int k = CSkinSlider::kFrameWidth;
    // The frame is added on both sides, so that the client area inside it is exactly 130 x 40.
    const QImage image = Render(slider, QSize(130 + 2 * k, 40 + 2 * k), 1);
    EXPECT_EQ(slider.m_unit, 1);
    EXPECT_EQ(slider.m_segmentLength, 11);
    EXPECT_EQ(slider.m_penWidth, 1);
    const QRgb lit = qRgb(100, 255, 100);
    // Takes client coordinates, as in the worked example, and shifts them past the frame.
    auto at = [&](int x, int y) { return image.pixel(x + k, y + k); };
    // '3' at 60: segment a from x+2 to x+10 on row 1.
    EXPECT_EQ(at(62, 1), lit);
    EXPECT_EQ(at(70, 1), lit);
    EXPECT_NE(at(71, 1), lit); // the end point is left out
    // The colon at 72: upper dot from 76 to 78 on row 11.
    EXPECT_EQ(at(76, 11), lit);
    EXPECT_EQ(at(78, 11), lit);
    EXPECT_NE(at(79, 11), lit);
    // '5' at 99: segment d on row 26 (4u + 2L).
    EXPECT_EQ(at(101, 26), lit);
    // Row 26 is 4 * 1 + 2 * 11. With a pen one pixel wide the segment does not reach row 27.
    EXPECT_NE(at(101, 27), lit);
    // The bar: rows 30 to 39; its frame's top row in the shadow colour.
    EXPECT_EQ(at(5, 30), qRgb(128, 128, 128));
    // Row 29 lies between the digits and the bar and keeps the black background.
    EXPECT_EQ(at(5, 29), qRgb(0, 0, 0));
}

TEST(BevelPainter, ShadesOfTheBaseColour)
{
    UseClassicColours();
    // Each shade moves every channel by another 51, and a channel that would leave 0..255 keeps
    // its previous value instead of being clamped. Green 100 rises to 151, 202 and 253, but falls
    // to 49 and stays there, as 49 - 51 is negative. In the second row red 215 cannot rise at all,
    // and green 103 stops at 205 because 256 is too much.
    struct Case {
        ColorRef base, light, lighter, lightest, dark, darker;
    } cases[] = {
        {Rgb(0, 100, 0), Rgb(51, 151, 51), Rgb(102, 202, 102), Rgb(153, 253, 153), Rgb(0, 49, 0), Rgb(0, 49, 0)},
        {Rgb(215, 103, 218), Rgb(215, 154, 218), Rgb(215, 205, 218), Rgb(215, 205, 218), Rgb(164, 52, 167),
         Rgb(113, 1, 116)},
    };
    for (const Case &c : cases) {
        CBevelPainter painter;
        painter.SetBaseColor(c.base);
        EXPECT_EQ(painter.m_lightColor, c.light);
        EXPECT_EQ(painter.m_lighterColor, c.lighter);
        EXPECT_EQ(painter.m_lightestColor, c.lightest);
        EXPECT_EQ(painter.m_darkColor, c.dark);
        EXPECT_EQ(painter.m_darkerColor, c.darker);
        // The shadow colours come from the palette and do not depend on the base: Dark gives
        // m_shadowColor, Shadow gives m_dkShadowColor, and 96 is halfway between 128 and 64.
        EXPECT_EQ(painter.m_shadowColor, Rgb(128, 128, 128));
        EXPECT_EQ(painter.m_dkShadowColor, Rgb(64, 64, 64));
        EXPECT_EQ(painter.m_midShadowColor, Rgb(96, 96, 96));
    }
    // An odd negative difference is floored: 10 towards 7 gives 8, 7 towards 10 gives 8.
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Dark, QColor(10, 7, 0));
    palette.setColor(QPalette::Shadow, QColor(7, 10, 255));
    QApplication::setPalette(palette);
    // Built after the palette change and given no base colour, so the result rests on the palette
    // alone. Red is 10 + floor(-3 / 2) = 10 - 2 = 8, and blue is 0 + floor(255 / 2) = 127.
    CBevelPainter odd;
    EXPECT_EQ(odd.m_midShadowColor, Rgb(8, 8, 127));
    // The odd colours would otherwise outlast this test.
    UseClassicColours();
}

TEST(OffscreenDC, PixelRulesAndOneCopyOfTheAreaOnly)
{
    QImage target(20, 10, QImage::Format_RGB32);
    target.fill(Qt::black);
    {
        QPainter painter(&target);
        // The area is given by its edges, right and bottom excluded: columns 2 to 17 and rows 1 to
        // 8. The surface is destroyed before the painter, being declared after it, and its drawing
        // reaches the target then, so the rows are checked after this block.
        COffscreenDC dc(painter, {2, 1, 18, 9});
        dc.FillSolidRect({0, 0, 20, 10}, Rgb(0, 0, 255)); // beyond the area: lost
        dc.SelectPen({Rgb(255, 0, 0), 1});
        dc.MoveTo(3, 2);
        dc.LineTo(8, 2); // 3..7
        dc.MoveTo(8, 4);
        dc.LineTo(3, 4); // 8..4, leftwards
        dc.MoveTo(10, 2);
        dc.LineTo(10, 2); // nothing
        // Takes a position with width and height, not edges: columns 12 to 15, rows 2 to 5. The
        // first colour draws the top and left sides, the second the bottom and right ones, and the
        // second also gets the top right and bottom left corners.
        dc.Draw3dRect(12, 2, 4, 4, Rgb(0, 255, 0), Rgb(255, 255, 0));
        EXPECT_EQ(target.pixel(5, 2), qRgb(0, 0, 0)); // nothing reaches the target before the end
    }
    // Turns a row into one letter per pixel, so that a mismatch can be read as a picture. An
    // unexpected colour becomes '?', which matches none of the expected rows.
    auto row = [&](int y) {
        std::string s;
        for (int x = 0; x < 20; ++x) {
            const QRgb p = target.pixel(x, y);
            s += p == qRgb(0, 0, 0)       ? '.'
                 : p == qRgb(0, 0, 255)   ? 'b'
                 : p == qRgb(255, 0, 0)   ? 'r'
                 : p == qRgb(0, 255, 0)   ? 'g'
                 : p == qRgb(255, 255, 0) ? 'y'
                                          : '?';
        }
        return s;
    };
    EXPECT_EQ(row(0), "....................");
    EXPECT_EQ(row(1), "..bbbbbbbbbbbbbbbb..");
    EXPECT_EQ(row(2), "..brrrrrbbbbgggybb..");
    EXPECT_EQ(row(3), "..bbbbbbbbbbgbbybb..");
    EXPECT_EQ(row(4), "..bbrrrrrbbbgbbybb..");
    EXPECT_EQ(row(5), "..bbbbbbbbbbyyyybb..");
    EXPECT_EQ(row(9), "....................");

    // An empty area stands for the clipping box.
    target.fill(Qt::black);
    {
        QPainter painter(&target);
        painter.setClipRect(QRect(4, 3, 5, 2));
        COffscreenDC dc(painter, {});
        // QRect counts width and height, SRect holds edges: 4 + 5 = 9 and 3 + 2 = 5.
        EXPECT_EQ(dc.Area(), (SRect{4, 3, 9, 5}));
        dc.FillSolidRect({0, 0, 20, 10}, Rgb(0, 0, 255));
    }
    EXPECT_EQ(row(2), "....................");
    EXPECT_EQ(row(3), "....bbbbb...........");
    EXPECT_EQ(row(4), "....bbbbb...........");
    EXPECT_EQ(row(5), "....................");
}
