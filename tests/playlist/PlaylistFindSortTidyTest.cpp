// Finding one's way in a long list: Jump to Track, typing in the list, Sort
// with the playing entry, Add Folder, and the two removals that tidy it.
#include "PlaylistWindowSupport.h"

#include "app/PlayerTestSupport.h"
#include "playlist/JumpDlg.h"
#include "playlist/PlaylistBox.h"

#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>

#include <filesystem>

namespace
{
std::string Lines(const std::vector<std::string> &entries)
{
    std::string file;
    for (const std::string &e : entries)
        file += e + "\r\n";
    return file;
}
} // namespace

TEST(JumpToTrack, JInThePlayerOpensItTypedWordsFilterAndEnterPlays)
{
    SPlayerHarness h(SPlayerHarness::ELink::None);
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    p.show();
    const std::vector<std::string> files = {Fixture("mpeg1-l3-cbr128.mp3"), Fixture("mpeg2-l3-cbr64.mp3"),
                                            Fixture("short.mp3")};
    h.SetEntries(files);
    CPlaylistDlg *list = p.PlaylistWindow();
    list->SetShowTitles(false);
    QTest::keyClick(&p, Qt::Key_J);
    CJumpDlg *jump = list->JumpWindow();
    ASSERT_TRUE(jump);
    EXPECT_TRUE(jump->isVisible());
    EXPECT_EQ(jump->Filter().Matches().size(), 3u);
    QTest::keyClicks(jump->FilterBox(), "CBR MPEG2");
    EXPECT_EQ(jump->Filter().Matches(), std::vector<int>{1});
    EXPECT_EQ(jump->MatchList()->model()->index(0, 0).data().toString().left(3), "2. ");
    QTest::keyClick(jump->FilterBox(), Qt::Key_Return);
    EXPECT_FALSE(jump->isVisible());
    EXPECT_EQ(p.State().m_playing, true);
    EXPECT_EQ(p.State().m_currentPath, files[1]);
    EXPECT_EQ(list->ListBox()->Playing(), 1);
    EXPECT_EQ(h.List().GetSelectedCount(), 1);

    // Opened again from the menu's command: the old words are there to type over; the arrows move the choice
    // from the box; Escape leaves without playing.
    list->OnCommand(CPlaylistDlg::kJumpToTrack);
    EXPECT_TRUE(jump->isVisible());
    EXPECT_EQ(jump->FilterBox()->selectedText(), "CBR MPEG2");
    QTest::keyClicks(jump->FilterBox(), ".mp3");
    EXPECT_EQ(jump->ChosenEntry(), 0);
    QTest::keyClick(jump->FilterBox(), Qt::Key_Down);
    QTest::keyClick(jump->FilterBox(), Qt::Key_Down);
    EXPECT_EQ(jump->ChosenEntry(), 2);
    QTest::keyClick(jump->FilterBox(), Qt::Key_Escape);
    EXPECT_FALSE(jump->isVisible());
    EXPECT_EQ(p.State().m_currentPath, files[1]);
    // Nothing matches: Enter plays nothing and the window stays. J is a letter like any other in the box.
    list->JumpToTrack();
    QTest::keyClicks(jump->FilterBox(), "no such jazz");
    EXPECT_EQ(jump->FilterBox()->text(), "no such jazz");
    EXPECT_EQ(jump->ChosenEntry(), -1);
    QTest::keyClick(jump->FilterBox(), Qt::Key_Return);
    EXPECT_TRUE(jump->isVisible());
    // The list changes under an open window: it follows.
    jump->SetQuery("short");
    h.List().DeleteEntry(0);
    EXPECT_EQ(jump->Filter().Matches(), std::vector<int>{1});
    // The playlist window's menu names the key.
    auto *item = list->findChild<QAction *>(QStringLiteral("m%1").arg(CPlaylistDlg::kJumpToTrack));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::Key_J));
}

TEST(PlaylistBox, TypingSelectsTheNextEntryStartingWithIt)
{
    SPlaylistWindow w;
    w.SetEntries({"/m/Abba.mp3", "/m/beta.mp3", "/m/Alpha.mp3", "/m/Émile.mp3", "/m/ebb.mp3"});
    w.m_dlg->SetShowTitles(false); // file names count, not their shared folder
    w.m_dlg->show();
    CPlaylistBox *box = w.m_dlg->ListBox();
    w.List().SetSelected(0, true);
    QTest::keyClick(box, Qt::Key_A);
    EXPECT_EQ(w.Selected(), std::vector<int>{2}); // past the current entry
    QTest::keyClick(box, Qt::Key_A);
    EXPECT_EQ(w.Selected(), std::vector<int>{0}); // the same letter again: the next one, round the end
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    QTest::keyClick(box, Qt::Key_E);
    EXPECT_EQ(w.Selected(), std::vector<int>{3}); // no accent typed
    QTest::keyClick(box, Qt::Key_B);
    EXPECT_EQ(w.Selected(), std::vector<int>{4}); // "eb", typed quickly
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    QTest::keyClick(box, Qt::Key_Q);
    EXPECT_EQ(w.Selected(), std::vector<int>{4}); // nothing starts with it
    QTest::keyClick(box, Qt::Key_J);              // Jump to Track's key
    EXPECT_EQ(w.Selected(), std::vector<int>{4});
}

TEST(PlaylistSortWindow, ThePlayingEntryKeepsPlayingAndItsMarkAndTheListFileFollows)
{
    SPlayerHarness h(SPlayerHarness::ELink::None);
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    const std::string a = Fixture("id3v1-0.mp3"), b = Fixture("mpeg1-l3-cbr128.mp3"), c = Fixture("mpeg2-l3-cbr64.mp3"),
                      d = Fixture("short.mp3");
    // c twice: the second one plays, and must stay the marked one.
    h.SetEntries({d, c, a, c, b});
    CPlaylistDlg *list = p.PlaylistWindow();
    list->PlayEntry(3);
    ASSERT_EQ(p.State().m_playing, true);
    h.m_media->Take();
    auto *byPath = list->findChild<QAction *>(QStringLiteral("mSort%1").arg(static_cast<int>(ESortKey::Path)));
    ASSERT_TRUE(byPath);
    byPath->trigger();
    EXPECT_EQ(list->Store().GetListFilePath().empty(), false);
    const std::vector<std::string> sorted = {a, b, c, c, d};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(h.List().GetEntryView(i), sorted[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(list->ListBox()->Playing(), 3); // the second c of the two, as it was
    EXPECT_EQ(h.List().GetCurrent(), 3);
    EXPECT_TRUE(h.List().IsSelected(3));
    EXPECT_EQ(p.State().m_currentPath, c);
    EXPECT_EQ(p.State().m_playing, true);
    EXPECT_TRUE(h.m_media->Take().empty()); // playback untouched
    EXPECT_EQ(ReadBytes(h.m_listDir.Path("MP3List.m3u")), Lines(sorted));

    list->Sort(ESortKey::Reverse, false);
    EXPECT_EQ(list->ListBox()->Playing(), 1);
    EXPECT_EQ(h.List().GetEntryView(0), d);
    // Both menus list every key.
    for (const char *name : {"mSort", "mSortSelection"}) {
        auto *menu = list->findChild<QMenu *>(QString::fromLatin1(name));
        ASSERT_TRUE(menu) << name;
        int keys = 0;
        for (QAction *action : menu->actions())
            keys += action->isSeparator() ? 0 : 1;
        EXPECT_EQ(keys, 8) << name;
    }
}

TEST(PlaylistWindow, AddFolderAddsItsPlayableFilesInNaturalOrder)
{
    SPlaylistWindow w;
    ScratchDir music("kestrofon-add-folder");
    for (const char *name : {"10 Ten.mp3", "2 Two.mp3", "1 One.MP3", "cover.jpg", "Disc 10/1.mp3", "Disc 2/1.mp3"}) {
        std::filesystem::create_directories(std::filesystem::path(music.Path(name)).parent_path());
        music.Write(name, "x");
    }
    w.SetEntries({"/m/kept.mp3"});
    EXPECT_FALSE(w.m_dlg->AddFolder()); // cancelled
    EXPECT_EQ(w.Entries().size(), 1u);
    w.m_dialogs.m_folder = std::filesystem::path(music.Path("x")).parent_path().string();
    w.m_dlg->OnCommand(CPlaylistDlg::kAddFolder);
    const std::vector<std::string> expected = {"/m/kept.mp3",
                                               music.Path("1 One.MP3"),
                                               music.Path("2 Two.mp3"),
                                               music.Path("10 Ten.mp3"),
                                               music.Path("Disc 2/1.mp3"),
                                               music.Path("Disc 10/1.mp3")};
    EXPECT_EQ(w.Entries(), expected);
    EXPECT_EQ(w.ListFile(), Lines(expected));
    EXPECT_EQ(w.m_dialogs.m_titles.back(), "Add Folder");
    // A folder with nothing to play adds nothing.
    w.m_dialogs.m_folder = music.Path("nothing");
    std::filesystem::create_directories(*w.m_dialogs.m_folder);
    EXPECT_FALSE(w.m_dlg->AddFolder());
}

TEST(PlaylistWindow, RemoveUnavailableAndDuplicateEntries)
{
    SPlaylistWindow w;
    ScratchDir music("kestrofon-tidy");
    const std::string a = music.Write("a.mp3", "x"), c = music.Write("c.mp3", "x");
    std::filesystem::create_directories(music.Path("sub"));
    std::filesystem::create_symlink(a, music.Path("link.mp3"));
    const std::string roundabout = music.Path("sub/../a.mp3");
    w.SetEntries({a, music.Path("gone.mp3"), c, music.Path("link.mp3"), roundabout, music.Path("sub"), c});

    w.m_dlg->OnCommand(CPlaylistDlg::kRemoveUnavailable);
    const std::vector<std::string> available = {a, c, music.Path("link.mp3"), roundabout, c};
    EXPECT_EQ(w.Entries(), available);
    EXPECT_EQ(w.ListFile(), Lines(available));

    // The link to a plays: of a's entries it is the one kept.
    w.m_dlg->ListBox()->SetPlaying(2);
    EXPECT_EQ(w.m_dlg->RemoveDuplicates(), 3);
    EXPECT_EQ(w.Entries(), (std::vector<std::string>{c, music.Path("link.mp3")}));
    EXPECT_EQ(w.m_dlg->ListBox()->Playing(), 1);
    EXPECT_EQ(w.ListFile(), Lines(w.Entries()));
    // Nothing more to remove: the list file is left alone.
    std::filesystem::remove(w.m_dlg->Store().GetListFilePath());
    EXPECT_EQ(w.m_dlg->RemoveDuplicates(), 0);
    EXPECT_EQ(w.m_dlg->RemoveUnavailable(), 0);
    EXPECT_FALSE(std::filesystem::exists(w.m_dlg->Store().GetListFilePath()));
}
