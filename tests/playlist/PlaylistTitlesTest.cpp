// The playlist shown by titles: the text of tagged and untagged entries, the
// lines filled in from the worker, the playing mark, the View choice, the
// window's growth, Ctrl+A and the player's keys in the list window.
#include "PlaylistWindowSupport.h"

#include "app/PlayerTestSupport.h"
#include "places/WindowPlaces.h"
#include "playlist/PlaylistBox.h"

#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace
{
// Runs the GUI loop until every queued entry is read and shown.
void WaitForTitles(CPlaylistDlg &dlg)
{
    for (int i = 0; i < 500 && dlg.Descriptions().Pending() > 0; ++i)
        QTest::qWait(10);
    QTest::qWait(60); // the repaint that follows the last line
}

QImage Grab(CPlaylistBox *box)
{
    box->viewport()->repaint();
    return box->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool HasInk(const QImage &image, QRect area, QColor back)
{
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != back)
                return true;
    return false;
}
} // namespace

TEST(PlaylistTitles, EachTagFixtureDrawsAsArtistTitleWithItsLength)
{
    struct SCase {
        const char *file;
        const char *text;
    };
    const SCase cases[] = {
        {"v1-only.mp3", "Old Tagger - Only In Version One"},
        {"v2-only.mp3", "New Tagger - Only In Version Two"},
        // The ID3v2 title whole, not ID3v1's first 30 characters.
        {"both.mp3", "Some Artist - An Extraordinarily Long Track Title That Goes On"},
        {"untagged.mp3", "untagged"},
        {"cyrillic.mp3", "Кино - Звёздная ночь"},
        // The other formats by their own tags, whether or not a decoder plays them.
        {"flac.flac", "Flac Artist - Lossless Title"},
        {"vorbis.ogg", "Ogg Artist - Vorbis Title"},
        {"opus.opus", "Opus Artist - Opus Title"},
        {"id3.wav", "Wave Artist - Wave Title"},
        {"info.wav", "Info Artist - Info Title"},
        {"id3.aiff", "Aiff Artist - Aiff Title"},
        {"aac.m4a", "Store Artist - AAC Title"},
    };
    SPlaylistWindow w;
    std::vector<std::string> paths;
    for (const SCase &c : cases)
        paths.push_back(Fixture((std::string("tags/") + c.file).c_str()));
    w.SetEntries(paths);
    w.m_dlg->resize(700, 400); // room for the longest line
    w.m_dlg->show();
    WaitForTitles(*w.m_dlg);
    CPlaylistBox *box = w.m_dlg->ListBox();
    const QImage shot = Grab(box);
    const QColor base = box->palette().color(QPalette::Base);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].file);
        EXPECT_EQ(box->EntryText(i), QString::fromUtf8(cases[i].text));
        EXPECT_EQ(box->LengthText(i), "0:02"); // every fixture is the same 2-second tone
        // The length stands at the right edge.
        const QRect row = box->ItemRect(i);
        EXPECT_TRUE(HasInk(shot, QRect(row.right() - 30, row.top(), 26, row.height()), base));
    }
    // Show Paths draws the paths as they are.
    w.m_dlg->findChild<QAction *>("mShowPaths")->trigger();
    EXPECT_EQ(box->EntryText(2), QString::fromStdString(paths[2]));
    EXPECT_EQ(box->LengthText(2), "");
}

TEST(PlaylistTitles, FileNamesShowAtOnceAndTitlesFollowFromTheWorker)
{
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::vector<std::string> asked;
    auto describer = [&](const std::string &path) {
        std::unique_lock lock(mutex);
        opened.wait(lock, [&] { return open; });
        asked.push_back(path);
        return SEntryLine{"Artist - " + path.substr(path.rfind('/') + 1, 2), 61000};
    };
    ScratchDir dir("kestrofon-titles");
    CAnswerDialogs dialogs;
    CPlaylistDlg dlg(nullptr, nullptr, dialogs, dir.Path("MP3List.m3u"), describer);
    std::vector<std::string> paths;
    for (int i = 0; i < 300; ++i)
        paths.push_back("/music/" + std::to_string(100 + i) + " song.mp3");
    for (const std::string &p : paths)
        dlg.Model().AddEntry(p);
    dlg.ListBox()->verticalScrollBar()->setValue(200);
    dlg.show();
    CPlaylistBox *box = dlg.ListBox();
    Grab(box);
    // Nothing read yet: the file names.
    EXPECT_EQ(box->EntryText(200), "300 song");
    EXPECT_EQ(box->LengthText(200), "");
    {
        std::lock_guard lock(mutex);
        open = true;
    }
    opened.notify_all();
    WaitForTitles(dlg);
    EXPECT_EQ(box->EntryText(200), "Artist - 30");
    EXPECT_EQ(box->LengthText(200), "1:01");
    EXPECT_EQ(box->EntryText(0), "Artist - 10");
    // The rows in sight were read before the rest of the list (but for the
    // first entry, which the worker may hold already), each once.
    std::lock_guard lock(mutex);
    ASSERT_EQ(asked.size(), paths.size());
    const auto lastVisible = std::find(asked.begin(), asked.end(), paths[210]) - asked.begin();
    const auto secondHidden = std::find(asked.begin(), asked.end(), paths[1]) - asked.begin();
    EXPECT_LT(lastVisible, secondHidden);
}

TEST(PlaylistTitles, AFileIsReadAgainOnlyWhenItChanged)
{
    ScratchDir dir("kestrofon-cache");
    const std::string path = dir.Path("song.mp3");
    auto write = [&](const char *text, std::time_t when) {
        std::FILE *file = std::fopen(path.c_str(), "wb");
        std::fputs(text, file);
        std::fclose(file);
        const timespec times[2] = {{when, 0}, {when, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    };
    std::atomic<int> reads = 0;
    CEntryDescriptions descriptions([&](const std::string &p) {
        ++reads;
        return SEntryLine{ReadBytes(p), -1};
    });
    auto settle = [&] {
        for (int i = 0; i < 500 && descriptions.Pending() > 0; ++i)
            QTest::qWait(5);
    };
    const std::string_view paths[] = {path};
    write("first", 1700000000);
    descriptions.WantAll(paths);
    settle();
    EXPECT_EQ(descriptions.Find(path)->text, "first");
    // Asked again (the list reloaded, the row in sight): the file is the same.
    descriptions.WantAll(paths);
    descriptions.Want(paths);
    settle();
    EXPECT_EQ(reads, 1);
    // Retagged: its time moved, and the next pass reads it again.
    write("second", 1700000100);
    descriptions.WantAll(paths);
    settle();
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(descriptions.Find(path)->text, "second");
    // A missing file is described (by its name) once, not on every pass.
    const std::string_view gone[] = {"/nonexistent/kestrofon/gone.mp3"};
    descriptions.WantAll(gone);
    descriptions.WantAll(gone);
    settle();
    EXPECT_EQ(reads, 3);
}

TEST(PlaylistTitles, LengthText)
{
    EXPECT_EQ(CEntryDescriptions::LengthText(-1), "");
    EXPECT_EQ(CEntryDescriptions::LengthText(0), "0:00");
    EXPECT_EQ(CEntryDescriptions::LengthText(205400), "3:25");
    EXPECT_EQ(CEntryDescriptions::LengthText(3599600), "1:00:00");
    EXPECT_EQ(CEntryDescriptions::LengthText(4000000), "1:06:40");
}

TEST(PlaylistTitles, ThePlayingEntryStaysMarkedWhateverTheSelectionAndFollowsItsRow)
{
    SPlaylistWindow w;
    w.SetEntries({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3", "/m/d.mp3"});
    CPlaylistBox *box = w.m_dlg->ListBox();
    w.m_dlg->show();
    box->clearFocus();
    w.List().UnselectAll();
    const QImage before = Grab(box).copy(box->ItemRect(2));
    w.List().SetSelected(2, true);
    w.List().SetSelected(2, false);
    w.m_dlg->ShowPlaying(true, "/m/c.mp3"); // started on the current entry
    EXPECT_EQ(box->Playing(), 2);
    EXPECT_NE(Grab(box).copy(box->ItemRect(2)), before);

    // The selection moves on; a pause does not move the mark.
    w.List().SetSelected(0, true);
    w.m_dlg->ShowPlaying(true, "/m/c.mp3");
    EXPECT_EQ(box->Playing(), 2);
    // Rows come and go around it; Move Up takes it out and puts it back.
    w.List().InsertEntry(0, "/m/new.mp3");
    EXPECT_EQ(box->Playing(), 3);
    w.List().UnselectAll();
    w.List().SetSelected(3, true);
    w.m_dlg->MoveUp();
    EXPECT_EQ(box->Playing(), 2);
    w.List().UnselectAll();
    w.List().SetSelected(0, true);
    w.m_dlg->RemoveFile(); // a removal rebuilds the list
    EXPECT_EQ(box->Playing(), 1);
    EXPECT_EQ(w.List().GetEntryText(1), "/m/c.mp3");
    // Removed, it is no longer marked; a stop clears the mark.
    w.List().DeleteEntry(1);
    EXPECT_EQ(box->Playing(), -1);
    w.m_dlg->ShowPlaying(true, "/m/a.mp3");
    EXPECT_EQ(box->Playing(), 0);
    w.m_dlg->ShowPlaying(false, "/m/a.mp3");
    EXPECT_EQ(box->Playing(), -1);
}

TEST(PlaylistTitles, ThePlayerMarksTheEntryItPlays)
{
    SPlayerHarness h(SPlayerHarness::ELink::None);
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    h.SetEntries({Fixture("tags/v1-only.mp3"), Fixture("tags/v2-only.mp3"), Fixture("tags/both.mp3")});
    CPlaylistBox *box = p.PlaylistWindow()->ListBox();
    p.PlaylistWindow()->Model().SetSelected(1, true);
    p.PlayCurrent();
    EXPECT_EQ(box->Playing(), 1);
    p.PlaylistWindow()->Model().SetSelected(2, true);
    p.TogglePause();
    EXPECT_EQ(box->Playing(), 1);
    p.NextTrack();
    EXPECT_EQ(box->Playing(), 0); // Next goes on from the selection, past the last to the first
    p.StopTrack();
    EXPECT_EQ(box->Playing(), -1);
}

TEST(PlaylistTitles, TheViewChoiceIsRemembered)
{
    ScratchDir dir("kestrofon-view");
    const QString settings = QString::fromStdString(dir.Path("kestrofon.conf"));
    CAnswerDialogs dialogs;
    {
        CPlaylistDlg dlg(nullptr, nullptr, dialogs, dir.Path("MP3List.m3u"));
        dlg.UseSettings(settings);
        EXPECT_TRUE(dlg.ShowsTitles());
        EXPECT_TRUE(dlg.findChild<QAction *>("mShowTitles")->isChecked());
        dlg.findChild<QAction *>("mShowPaths")->trigger();
        EXPECT_FALSE(dlg.ShowsTitles());
        EXPECT_FALSE(dlg.findChild<QAction *>("mShowTitles")->isChecked());
    }
    CPlaylistDlg again(nullptr, nullptr, dialogs, dir.Path("MP3List.m3u"));
    again.UseSettings(settings);
    EXPECT_FALSE(again.ShowsTitles());
    EXPECT_TRUE(again.findChild<QAction *>("mShowPaths")->isChecked());
    again.findChild<QAction *>("mShowTitles")->trigger();
    EXPECT_EQ(QSettings(settings, QSettings::IniFormat).value("view/showTitles").toBool(), true);
}

TEST(PlaylistTitles, TheWindowGrowsWithItsListAndButtonsAtTheBottomAndKeepsItsSize)
{
    ScratchDir dir("kestrofon-grow");
    const QString settings = QString::fromStdString(dir.Path("kestrofon.conf"));
    CAnswerDialogs dialogs;
    QSize grownTo;
    {
        CPlaylistDlg dlg(nullptr, nullptr, dialogs, dir.Path("MP3List.m3u"));
        CWindowPlaces places(settings);
        places.Manage(dlg, "playlist", {20, 20});
        dlg.show();
        const QSize start = dlg.size();
        CPlaylistBox *box = dlg.ListBox();
        auto *add = dlg.findChild<QPushButton *>("c1014");
        auto *up = dlg.findChild<QPushButton *>("c1015");
        const QRect list0 = box->geometry(), add0 = add->geometry(), up0 = up->geometry();
        const int bottomGap = box->parentWidget()->height() - add0.bottom();

        dlg.resize(start + QSize(200, 150));
        QApplication::processEvents();
        EXPECT_EQ(box->geometry(), QRect(list0.topLeft(), list0.size() + QSize(200, 150)));
        EXPECT_EQ(add->geometry(), add0.translated(200, 150));
        EXPECT_EQ(up->geometry(), up0.translated(0, 150));
        EXPECT_EQ(box->parentWidget()->height() - add->geometry().bottom(), bottomGap);
        EXPECT_GT(box->viewport()->height() / box->MeasureItem(), 16 + 8);
        grownTo = dlg.size();

        // No smaller than the table makes it.
        dlg.resize(100, 100);
        QApplication::processEvents();
        EXPECT_EQ(dlg.size(), start);
        EXPECT_EQ(box->geometry(), list0);
        dlg.resize(grownTo);
        QApplication::processEvents();
    }
    CPlaylistDlg again(nullptr, nullptr, dialogs, dir.Path("MP3List.m3u"));
    CWindowPlaces places(settings);
    places.Manage(again, "playlist", {20, 20});
    EXPECT_EQ(again.size(), grownTo);
}

TEST(PlaylistTitles, CtrlASelectsAll)
{
    SPlaylistWindow w;
    w.SetEntries({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"});
    w.List().UnselectAll();
    w.m_dlg->show();
    QApplication::setActiveWindow(w.m_dlg.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.m_dlg.get()));
    w.m_dlg->ListBox()->setFocus();
    QTest::keyClick(w.m_dlg->ListBox(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w.Selected(), std::vector<int>({0, 1, 2}));
}

TEST(PlaylistTitles, ThePlayersKeysWorkInTheListWindowWhereTheListTakesNoLetters)
{
    SPlayerHarness h(SPlayerHarness::ELink::None);
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    h.SetEntries({Fixture("tags/v1-only.mp3"), Fixture("tags/v2-only.mp3")});
    CPlaylistDlg *list = p.PlaylistWindow();
    list->SetShowTitles(false);
    CPlaylistBox *box = list->ListBox();
    box->setFocus();
    // In the list a letter finds an entry, as in any list, and is no player key.
    QTest::keyClick(box, Qt::Key_S);
    EXPECT_FALSE(p.State().m_shuffle);
    QTest::keyClick(box, Qt::Key_X);
    EXPECT_FALSE(p.State().m_playing);
    // The buttons leave their letters to the player.
    auto *addFile = list->findChild<QPushButton *>("c1014");
    QTest::keyClick(addFile, Qt::Key_S); // shuffle
    EXPECT_TRUE(p.State().m_shuffle);
    QTest::keyClick(addFile, Qt::Key_S);
    EXPECT_FALSE(p.State().m_shuffle);
    QTest::keyClick(addFile, Qt::Key_X); // play
    EXPECT_TRUE(p.State().m_playing);
    // The list keeps its own keys: Down moves the selection, not the volume.
    list->Model().UnselectAll();
    list->Model().SetSelected(0, true);
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(list->Model().GetCurrent(), 1);
    QTest::keyClick(addFile, Qt::Key_V); // stop
    EXPECT_FALSE(p.State().m_playing);
}
