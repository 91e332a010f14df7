// Where a window goes to lie wholly on a screen: a table of saved places
// against the available areas of the screens that exist now.
#include "places/WindowPlace.h"

#include <gtest/gtest.h>

namespace
{
TEST(WindowPlace, FitsOnTheScreenItOpensOn)
{
    const QRect left(0, 0, 1280, 800), right(1280, 0, 1024, 768);
    const QRect panelled(0, 32, 1280, 768); // a desktop panel along the top
    const QSize player(428, 102), big(1500, 900);
    struct Case {
        const char *what;
        QPoint saved;
        QSize size;
        QList<QRect> screens;
        QPoint placed;
    };
    const Case cases[] = {
        {"fits as it is", {480, 0}, player, {left}, {480, 0}},
        {"over the right edge: left just enough", {1000, 0}, player, {left}, {852, 0}},
        {"a 640-wide screen (scale 2 on 1280 px)", {480, 0}, player, {QRect(0, 0, 640, 400)}, {212, 0}},
        {"over the bottom edge: up just enough", {100, 750}, player, {left}, {100, 698}},
        {"under a top panel: down onto the area", {480, 0}, player, {panelled}, {480, 32}},
        {"off the left and top", {-300, -50}, player, {left}, {0, 0}},
        {"mostly on the second screen", {1200, 100}, player, {left, right}, {1280, 100}},
        {"mostly on the first screen", {1000, 100}, player, {left, right}, {852, 100}},
        {"wholly on the second screen", {1500, 600}, player, {left, right}, {1500, 600}},
        {"off every screen, right of both", {5000, 300}, player, {left, right}, {1876, 300}},
        {"off every screen, below the first", {200, 3000}, player, {left, right}, {200, 698}},
        {"off every screen, far up left: the nearest", {-4000, -4000}, player, {left, right}, {0, 0}},
        {"the second screen is gone", {1500, 600}, player, {left}, {852, 600}},
        {"larger than the screen: its corner on it", {300, 300}, big, {left}, {0, 0}},
        {"no screens at all", {300, 300}, player, {}, {300, 300}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FitOnScreen(QRect(c.saved, c.size), c.screens), c.placed) << c.what;
}

// A first-run window kept clear of another: beside it when the screen has
// room, else where it covers the other least.
TEST(WindowPlace, KeepsClearOfAnotherWindow)
{
    const QRect wide(0, 0, 1280, 800), scaled(0, 0, 640, 400);
    const QSize playlist(364, 361);
    struct Case {
        const char *what;
        QPoint wanted;
        QRect other;
        QRect screen;
        QPoint placed;
    };
    const Case cases[] = {
        {"already clear: stays", {100, 0}, QRect(480, 0, 428, 102), wide, {100, 0}},
        {"overlapping, room on the left", {300, 0}, QRect(480, 0, 428, 102), wide, {116, 0}},
        {"no room beside: below it", {100, 0}, QRect(0, 0, 1280, 102), wide, {100, 102}},
        // 640 x 400: neither beside nor below fits; the bottom-left corner covers least.
        {"a screen too small for both", {100, 0}, QRect(212, 0, 428, 102), scaled, {0, 39}},
    };
    for (const Case &c : cases) {
        const QPoint placed = PlaceClearOf(QRect(c.wanted, playlist), c.other, {c.screen});
        EXPECT_EQ(placed, c.placed) << c.what;
        EXPECT_TRUE(c.screen.contains(QRect(placed, playlist))) << c.what;
    }
    EXPECT_EQ(PlaceClearOf(QRect(7, 8, 10, 10), QRect(0, 0, 20, 20), {}), QPoint(7, 8)) << "no screens";
}
} // namespace
