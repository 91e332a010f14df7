// The real player on a real display (a virtual X server): its playlist window
// filled through the real Add File dialog, which the test drives as a user
// would, then removing, moving and saving, and a restart that shows the list
// file and loads the saved playlist. Plays through the real media service.
#include "../app/PlayerTestSupport.h"
#include "../playlist/PlaylistWindowSupport.h"

#include "platform/dialogs/QtFileDialogs.h"
#include "platform/media/MediaService.h"
#include "playlist/PlaylistBox.h"

#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace
{
// Types names into the next file dialog and presses Enter.
void TypeIntoFileDialog(const QString &names, QString *folder = nullptr)
{
    WhenModal([names, folder](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        ASSERT_TRUE(dialog);
        if (folder)
            *folder = dialog->directory().absolutePath();
        auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
        ASSERT_TRUE(edit);
        edit->setFocus();
        // Set whole: typed key by key, the name completer rewrites a list of names.
        edit->setText(names);
        QTest::keyClick(edit, Qt::Key_Return);
        if (dialog->isVisible()) // refused: do not hang the test
            dialog->reject();
    });
}

std::unique_ptr<CPlayerDlg> StartPlayer(const std::string &listFile, const std::string &noSocket)
{
    SPlayerPlatform platform;
    platform.m_version = CPanelLink::HostVersion();
    platform.m_panelDevice = std::make_shared<CSocketPanelDevice>(noSocket); // no panel on this machine
    platform.m_media = std::make_unique<CMediaService>();
    platform.m_listFilePath = listFile;
    auto player = std::make_unique<CPlayerDlg>(std::move(platform));
    player->OnInitDialog();
    player->show();
    return player;
}

std::vector<std::string> Entries(CPlaylistModel &list)
{
    std::vector<std::string> entries;
    for (int i = 0; i < list.GetCount(); ++i)
        entries.push_back(list.GetEntryText(i));
    return entries;
}

void ClickEntry(CPlaylistDlg *list, int row)
{
    CPlaylistBox *box = list->ListBox();
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->ItemRect(row).center());
}

void Press(CPlaylistDlg *list, int id)
{
    QTest::mouseClick(list->findChild<QPushButton *>(QStringLiteral("c%1").arg(id)), Qt::LeftButton);
}
} // namespace

TEST(PlaylistEndToEnd, AddRemoveMoveSaveAndRestart)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ScratchDir home("kestrofon-e2e");
    setenv("HOME", home.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.Path("config").c_str(), 1);
    std::filesystem::create_directories(home.Path("Music"));
    const std::string music = home.Path("Music");
    for (const char *name : {"a.mp3", "b.mp3", "c.mp3"})
        std::filesystem::copy_file(Fixture("mpeg1-l3-cbr128.mp3"), music + "/" + name);
    const std::string listFile = home.Path("data/kestrofon/MP3List.m3u");

    auto player = StartPlayer(listFile, home.Path("no-socket"));
    player->TogglePlaylist();
    CPlaylistDlg *list = player->PlaylistWindow();
    ASSERT_TRUE(list->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(list));

    QString folder;
    TypeIntoFileDialog("\"a.mp3\" \"b.mp3\" \"c.mp3\"", &folder);
    Press(list, CPlaylistDlg::kAddFile);
    EXPECT_EQ(folder.toStdString(), music);
    const std::string a = music + "/a.mp3", b = music + "/b.mp3", c = music + "/c.mp3";
    ASSERT_EQ(Entries(list->Model()), std::vector<std::string>({a, b, c}));
    EXPECT_EQ(ReadBytes(listFile), a + "\r\n" + b + "\r\n" + c + "\r\n");

    ClickEntry(list, 1);
    Press(list, CPlaylistDlg::kRemoveFile);
    EXPECT_EQ(Entries(list->Model()), std::vector<std::string>({a, c}));
    EXPECT_EQ(ReadBytes(listFile), a + "\r\n" + c + "\r\n");
    ClickEntry(list, 1);
    Press(list, CPlaylistDlg::kMoveUp);
    EXPECT_EQ(Entries(list->Model()), std::vector<std::string>({c, a}));

    TypeIntoFileDialog("mix");
    list->OnCommand(CPlaylistDlg::kSavePlaylist); // the menu's command
    EXPECT_EQ(ReadBytes(music + "/mix.m3u"), c + "\r\n" + a + "\r\n");

    // A double click plays through the real service.
    QTest::mouseDClick(list->ListBox()->viewport(), Qt::LeftButton, {}, list->ListBox()->ItemRect(0).center());
    EXPECT_TRUE(player->State().m_playing);
    EXPECT_EQ(player->State().m_currentPath, c);
    // The About box and the Edit Track dialog open and close as modal windows;
    // with KESTROFON_SCREENSHOT_DIR set, pictures of the three windows are kept.
    const char *shots = std::getenv("KESTROFON_SCREENSHOT_DIR");
    auto keep = [shots](QWidget *window, const char *name) {
        if (shots)
            window->grab().save(QString::fromLocal8Bit(shots) + "/" + name);
    };
    QTest::qWait(100);
    keep(list, "playlist-window.png");
    QStringList seen;
    auto look = [&](const char *name) {
        return [&, name](QWidget *modal) {
            QTest::qWait(100);
            seen << modal->windowTitle();
            keep(modal, name);
            QTest::keyClick(modal, Qt::Key_Escape);
        };
    };
    WhenModal(look("about-box.png"));
    list->OnCommand(CPlaylistDlg::kAbout);
    WhenModal(look("edit-track.png"));
    player->EditTrack();
    EXPECT_EQ(seen, QStringList({"Kestrofon About", "Edit Track"}));
    player->StopTrack();
    player.reset();

    // After a restart: the list file as last written, then the saved playlist.
    player = StartPlayer(listFile, home.Path("no-socket"));
    list = player->PlaylistWindow();
    EXPECT_EQ(Entries(list->Model()), std::vector<std::string>({a, c}));
    TypeIntoFileDialog("mix.m3u");
    list->OnCommand(CPlaylistDlg::kLoadPlaylist);
    EXPECT_EQ(Entries(list->Model()), std::vector<std::string>({c, a}));
    player.reset();
}
