// The windows' places on the offscreen platform with screens set up here: a
// 1280 x 800 screen with a 1024 x 768 one to its right or, with
// QT_SCALE_FACTOR=2, one 1280-pixel-wide screen.
#include "app/PlayerTestSupport.h"
#include "places/WindowPlaces.h"

#include <QApplication>
#include <QScreen>
#include <QSettings>

#include <fstream>

namespace
{
constexpr const char *kTwoScreens = R"({"screens":[
  {"name":"left","x":0,"y":0,"width":1280,"height":800,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},
  {"name":"right","x":1280,"y":0,"width":1024,"height":768,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})";
constexpr const char *kOneScreen = R"({"screens":[
  {"name":"notebook","x":0,"y":0,"width":1280,"height":800,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})";

bool Scaled()
{
    return qgetenv("QT_SCALE_FACTOR") == "2";
}

void Settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// True when the window's frame lies wholly in one screen's available area.
bool WhollyOnAScreen(const QWidget &window)
{
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->availableGeometry().contains(window.frameGeometry()))
            return true;
    return false;
}

struct PlacesTest : testing::Test {
    void Start(SPlayerHarness &h)
    {
        h.Player().Platform().m_settingsPath = m_settings.Path("kestrofon.conf");
        h.Player().OnInitDialog();
        h.Player().show();
        h.Player().TogglePlaylist(); // keep the playlist window shown
        Settle();
    }
    ScratchDir m_settings{"kestrofon-places"};
};

TEST_F(PlacesTest, FirstRunPlaces)
{
    if (Scaled())
        GTEST_SKIP() << "the first-run places fit a 1280-pixel screen only at scale 1";
    SPlayerHarness h(SPlayerHarness::ELink::None);
    Start(h);
    EXPECT_EQ(h.Player().pos(), QPoint(480, 0));
    EXPECT_EQ(h.Player().PlaylistWindow()->pos(), QPoint(100, 0));
}

TEST_F(PlacesTest, EachWindowOpensWhereTheUserLeftIt)
{
    if (Scaled())
        GTEST_SKIP();
    {
        SPlayerHarness h(SPlayerHarness::ELink::None);
        Start(h);
        h.Player().move(1500, 200); // onto the second screen
        h.Player().PlaylistWindow()->move(300, 400);
        Settle();
    }
    SPlayerHarness again(SPlayerHarness::ELink::None);
    Start(again);
    EXPECT_EQ(again.Player().pos(), QPoint(1500, 200));
    EXPECT_EQ(again.Player().PlaylistWindow()->pos(), QPoint(300, 400));
    QSettings written(QString::fromStdString(m_settings.Path("kestrofon.conf")), QSettings::IniFormat);
    EXPECT_EQ(written.value("places/player").toPoint(), QPoint(1500, 200));
}

TEST_F(PlacesTest, APlaceOffEveryScreenComesBackOntoTheNearest)
{
    if (Scaled())
        GTEST_SKIP();
    {
        QSettings saved(QString::fromStdString(m_settings.Path("kestrofon.conf")), QSettings::IniFormat);
        saved.setValue("places/player", QPoint(5000, 3000)); // a screen that is gone, down right
        saved.setValue("places/playlist", QPoint(-2000, 50));
    }
    SPlayerHarness h(SPlayerHarness::ELink::None);
    Start(h);
    // The nearest screen is the right one; moved up and left just enough.
    EXPECT_EQ(h.Player().pos(), QPoint(1280 + 1024 - 428, 768 - 102));
    EXPECT_EQ(h.Player().PlaylistWindow()->pos(), QPoint(0, 50));
    EXPECT_TRUE(WhollyOnAScreen(h.Player()));
    EXPECT_TRUE(WhollyOnAScreen(*h.Player().PlaylistWindow()));
}

TEST_F(PlacesTest, AnUnreadableSavedPlaceCountsAsNone)
{
    if (Scaled())
        GTEST_SKIP();
    std::ofstream(m_settings.Path("kestrofon.conf")) << "[places]\nplayer=banana\nplaylist=@Point(1 2 3\n";
    SPlayerHarness h(SPlayerHarness::ELink::None);
    Start(h);
    EXPECT_EQ(h.Player().pos(), QPoint(480, 0));
    EXPECT_EQ(h.Player().PlaylistWindow()->pos(), QPoint(100, 0));
}

// At scale 2 a 1280-pixel screen is 640 wide: (480, 0) would put the power
// button off the screen, so the player moves left just enough.
TEST_F(PlacesTest, ScaledTwiceThePowerButtonStaysOnTheScreen)
{
    if (!Scaled())
        GTEST_SKIP() << "runs as desktop_places_scaled_test";
    SPlayerHarness h(SPlayerHarness::ELink::None);
    Start(h);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(area.width(), 640);
    EXPECT_EQ(h.Player().pos(), QPoint(640 - 428, 0));
    const QWidget *power = &h.Player().Button(kControlPower);
    ASSERT_NE(power, nullptr);
    const QRect powerOnScreen(power->mapToGlobal(QPoint(0, 0)), power->size());
    EXPECT_TRUE(area.contains(powerOnScreen)) << powerOnScreen.x() << "," << powerOnScreen.width();
    EXPECT_TRUE(WhollyOnAScreen(h.Player()));
    EXPECT_TRUE(WhollyOnAScreen(*h.Player().PlaylistWindow()));
    // The two cannot lie side by side on 640 x 400: the playlist takes the
    // bottom-left corner, where it covers least of the player.
    const QWidget &playlist = *h.Player().PlaylistWindow();
    EXPECT_EQ(playlist.pos(), QPoint(0, 400 - playlist.frameGeometry().height()));
}
} // namespace

int main(int argc, char **argv)
{
    ScratchDir config("kestrofon-screens");
    const std::string path = config.Path("screens.json");
    std::ofstream(path) << (Scaled() ? kOneScreen : kTwoScreens);
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).c_str(), 1);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
