// The playlist window's commands, its list's selection and drawing, drops and
// failed saves, on the offscreen platform.
#include "PlaylistWindowSupport.h"

#include "playlist/PlaylistBox.h"

#include <QDropEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

namespace
{
// Rows 0 to 4 hold a to e, so the expectations below can name an entry by its row number.
const std::vector<std::string> kFive = {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3", "/m/d.mp3", "/m/e.mp3"};

// Replaces the selection rather than adding to it. Selecting a row also makes it the current one,
// so the last row given ends up current: {1, 3} leaves row 3 current.
void Select(CPlaylistModel &list, std::initializer_list<int> rows)
{
    list.UnselectAll();
    for (int row : rows)
        list.SetSelected(row, true);
}
} // namespace

TEST(PlaylistWindow, BuiltFromItsTablesWithMenuAndButtons)
{
    SPlaylistWindow w;
    CPlaylistDlg &dlg = *w.m_dlg;
    EXPECT_EQ(dlg.windowTitle(), "Kestrofon List ");
    EXPECT_TRUE(dlg.windowFlags() & Qt::Tool);
    EXPECT_EQ(dlg.ListBox()->geometry(), QRect(14, 14, 336, 256));
    // The numbers find the widgets: a button's object name is "c" and its number, a menu item's is
    // "m" and its number. Add File uses 1014 for both, and the prefix keeps the two apart.
    const std::pair<int, const char *> buttons[] = {
        {1015, "Move Up"}, {1012, "Move Down"}, {1014, "Add File"}, {1013, "Remove File"}};
    for (const auto &[id, text] : buttons) {
        auto *button = dlg.findChild<QPushButton *>(QStringLiteral("c%1").arg(id));
        ASSERT_TRUE(button) << id;
        EXPECT_EQ(button->text(), text);
    }
    QStringList menus;
    // The ampersand marks the mnemonic letter and is no part of the visible name. text() returns a
    // copy, so taking it out leaves the action as it was.
    for (QAction *menu : dlg.findChild<QMenuBar *>()->actions())
        menus << menu->text().remove(u'&');
    EXPECT_EQ(menus, QStringList({"File", "Edit", "View", "About", "Options"}));
    const std::pair<int, const char *> items[] = {
        {32771, "Clear"},        {32772, "Load Playlist"},           {32773, "Save PlayList"},
        {32774, "Close"},        {32775, "Select All"},              {32776, "Invert Select"},
        {32778, "UnSelect All"}, {32779, "About..."},                {1014, "Add File..."},
        {32780, "Add Folder..."}, {32781, "Remove Unavailable Files"}, {32782, "Remove Duplicates"},
        {32783, "Jump to Track..."}};
    for (const auto &[id, text] : items) {
        auto *action = dlg.findChild<QAction *>(QStringLiteral("m%1").arg(id));
        ASSERT_TRUE(action) << id;
        EXPECT_EQ(action->text().remove(u'&'), text);
    }
    // Every menu and item opens with Alt and a letter, no letter twice in one menu.
    const std::function<void(QMenu *)> mnemonics = [&](QMenu *menu) {
        // A new set for each call, so a letter may come again in a submenu but not beside itself
        // in one menu.
        QSet<QChar> letters;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            const QString text = action->text();
            const qsizetype amp = text.indexOf(u'&');
            // The marker must have a letter after it, which also keeps the index amp + 1 below
            // inside the string. A failure leaves only this call of the lambda, so the other menus
            // are still walked.
            ASSERT_TRUE(amp >= 0 && amp + 1 < text.size()) << text.toStdString();
            // Compared in lower case, since Alt with a letter does not tell S from s.
            EXPECT_FALSE(letters.contains(text[amp + 1].toLower())) << text.toStdString();
            letters.insert(text[amp + 1].toLower());
            if (action->menu())
                mnemonics(action->menu());
        }
    };
    // The bar's titles are put into a temporary menu, so that the same walk checks them against
    // each other and then goes down into each. Adding an action to a second widget does not move
    // its ownership, so the window keeps its menus.
    QMenu bar;
    for (QAction *menu : dlg.findChild<QMenuBar *>()->actions())
        bar.addAction(menu);
    mnemonics(&bar);
}

TEST(PlaylistWindow, RemoveFileTakesTheSelectedEntriesAndRewritesTheListFile)
{
    SPlaylistWindow w;
    w.SetEntries(kFive);
    // Row 3 is selected last and is therefore the current entry when both are removed.
    Select(w.List(), {1, 3});
    w.m_dlg->findChild<QPushButton *>("c1013")->click();
    EXPECT_EQ(w.Entries(), std::vector<std::string>({"/m/a.mp3", "/m/c.mp3", "/m/e.mp3"}));
    // The current entry (d) went: the next one kept takes its place, selected.
    EXPECT_EQ(w.List().GetCurrent(), 2);
    // Without rows 1 and 3, e moves from row 4 to row 2, and it is the first entry kept after d.
    EXPECT_EQ(w.Selected(), std::vector<int>({2}));
    // The file holds one path to a line, each ended by CR LF, the last one too.
    EXPECT_EQ(w.ListFile(), "/m/a.mp3\r\n/m/c.mp3\r\n/m/e.mp3\r\n");

    // The last entries removed: the current one moves back to the new last.
    Select(w.List(), {1, 2});
    w.m_dlg->RemoveFile();
    EXPECT_EQ(w.Entries(), std::vector<std::string>({"/m/a.mp3"}));
    EXPECT_EQ(w.Selected(), std::vector<int>({0}));

    // Nothing selected still rewrites; an emptied list gives an empty file.
    w.List().UnselectAll();
    w.m_dlg->RemoveFile();
    // Being current is not enough to be removed: without a selected row the one entry stays.
    EXPECT_EQ(w.Entries().size(), 1u);
    w.List().SelectAll();
    w.m_dlg->RemoveFile();
    EXPECT_EQ(w.List().GetCount(), 0);
    // -1 stands for no current entry, which is possible only while the list is empty or nothing
    // has been made current.
    EXPECT_EQ(w.List().GetCurrent(), -1);
    EXPECT_EQ(w.ListFile(), "");
    w.m_dlg->RemoveFile(); // on an empty list: nothing to do, file written again
    EXPECT_EQ(w.ListFile(), "");
}

// The moves work on the current entry, selected or not, and select it at its new place. A second,
// selected entry is followed through the same moves to show that flags travel with their entries
// and do not stay with the row.
TEST(PlaylistWindow, MovesKeepTheMovedEntrySelectedAndDoNotRewrite)
{
    struct Case {
        const char *name;
        std::vector<int> presses; // 1 up, -1 down
        int start;
        std::vector<std::string> entries;
        int current;
    };
    // In the third case a is current at row 0: the first press gives b, a, c with row 1 current,
    // the second gives b, c, a with row 2 current. A move past either end changes nothing.
    const Case cases[] = {
        {"up on the first", {1}, 0, {"a", "b", "c"}, 0},
        {"down on the last", {-1}, 2, {"a", "b", "c"}, 2},
        {"down twice from the top", {-1, -1}, 0, {"b", "c", "a"}, 2},
        {"up from the middle", {1}, 1, {"b", "a", "c"}, 0},
    };
    for (const Case &c : cases) {
        SPlaylistWindow w;
        w.SetEntries({"a", "b", "c"});
        w.List().UnselectAll();
        w.List().SetCurrent(c.start); // current but not selected
        // Picks a selected row other than the start: row 2 when the start is 1, else row 1.
        w.List().SetSelected(c.start == 1 ? 2 : 1, true);
        // Selecting the other row has just made that one current, so the start row has to be set
        // again or the presses would move the wrong entry.
        w.List().SetCurrent(c.start);
        // Kept by its text, since its row may change: with the start at 0, b begins at row 1 and
        // ends at row 0.
        const std::string other = w.List().GetEntryText(c.start == 1 ? 2 : 1);
        for (int press : c.presses)
            w.m_dlg->OnCommand(press > 0 ? CPlaylistDlg::kMoveUp : CPlaylistDlg::kMoveDown);
        EXPECT_EQ(w.Entries(), c.entries) << c.name;
        EXPECT_EQ(w.List().GetCurrent(), c.current) << c.name;
        EXPECT_TRUE(w.List().IsSelected(c.current)) << c.name;
        // The other selected entry keeps its flag wherever it went.
        int otherAt = 0;
        while (w.List().GetEntryText(otherAt) != other)
            ++otherAt;
        EXPECT_TRUE(w.List().IsSelected(otherAt)) << c.name;
        // SetEntries fills only the model, so no list file exists beforehand and finding one here
        // would mean that a move had written it.
        EXPECT_FALSE(std::filesystem::exists(w.m_dlg->Store().GetListFilePath())) << c.name;
    }
    // With no entry there is no current row to move, and both commands must leave the list as it
    // is.
    SPlaylistWindow empty;
    empty.m_dlg->MoveUp();
    empty.m_dlg->MoveDown();
    EXPECT_EQ(empty.List().GetCount(), 0);
}

TEST(PlaylistWindow, ClearDoesNotRewriteSoARestartShowsTheOldList)
{
    SPlaylistWindow w;
    WriteBytes(w.m_dlg->Store().GetListFilePath(), "");
    // The fake dialog hands these back as the chosen files. They need not exist, as Add File takes
    // them unchecked into the list.
    w.m_dialogs.m_files = {"/m/x.mp3", "/m/y.mp3"};
    w.m_dlg->OnCommand(CPlaylistDlg::kAddFile);
    EXPECT_EQ(w.ListFile(), "/m/x.mp3\r\n/m/y.mp3\r\n");
    w.m_dlg->OnCommand(CPlaylistDlg::kClear);
    EXPECT_EQ(w.List().GetCount(), 0);
    EXPECT_EQ(w.ListFile(), "/m/x.mp3\r\n/m/y.mp3\r\n");

    // A second window over the same list file plays the part of the next start. Clear has emptied
    // the first window's list, so the two entries can come only from the file.
    CPlaylistDlg restarted(nullptr, nullptr, w.m_dialogs, w.m_dlg->Store().GetListFilePath());
    restarted.OnInitDialog();
    EXPECT_EQ(restarted.Model().GetCount(), 2);
    EXPECT_EQ(restarted.Model().GetEntryText(1), "/m/y.mp3");

    // A cancelled Add File adds and writes nothing.
    w.m_dialogs.m_files.clear();
    // An empty vector is how the fake dialog says that nothing was chosen, and AddFiles answers
    // false to it.
    EXPECT_FALSE(w.m_dlg->AddFiles());
    EXPECT_EQ(w.m_dialogs.m_titles.back(), "Open Mp3 File");
}

TEST(PlaylistWindow, SelectionCommands)
{
    SPlaylistWindow w;
    w.SetEntries(kFive);
    Select(w.List(), {1, 3});
    w.m_dlg->OnCommand(CPlaylistDlg::kInvertSelect);
    EXPECT_EQ(w.Selected(), std::vector<int>({0, 2, 4}));
    // Inverting moves the current entry to the last row, here from 3 to 4, and Select All does the
    // same. Unselect All leaves it where it is.
    EXPECT_EQ(w.List().GetCurrent(), 4);
    w.m_dlg->OnCommand(CPlaylistDlg::kUnselectAll);
    EXPECT_TRUE(w.Selected().empty());
    EXPECT_EQ(w.List().GetCurrent(), 4);
    // Moved away from the last row first, so that the 4 expected after Select All is the command's
    // own doing.
    w.List().SetCurrent(1);
    w.m_dlg->OnCommand(CPlaylistDlg::kSelectAll);
    EXPECT_EQ(w.Selected().size(), 5u);
    EXPECT_EQ(w.List().GetCurrent(), 4);
    SPlaylistWindow empty;
    // 4242 belongs to no command and must be ignored. The other three have no row to move to, so
    // the current entry stays -1.
    for (int id : {CPlaylistDlg::kSelectAll, CPlaylistDlg::kInvertSelect, CPlaylistDlg::kUnselectAll, 4242})
        empty.m_dlg->OnCommand(id);
    EXPECT_EQ(empty.List().GetCurrent(), -1);
}

TEST(PlaylistWindow, LoadAndSavePlaylistThroughTheirDialogs)
{
    SPlaylistWindow w;
    w.SetEntries({"/m/a.mp3", "/m/b.mp3"});
    const std::string saved = w.m_dir.Path("Halvren.m3u");
    w.m_dialogs.m_save = saved;
    w.m_dlg->OnCommand(CPlaylistDlg::kSavePlaylist);
    EXPECT_EQ(ReadBytes(saved), "/m/a.mp3\r\n/m/b.mp3\r\n");
    // Emptied before loading, so that the entries compared afterwards come from the saved file.
    w.List().ResetList();
    w.m_dialogs.m_open = saved;
    w.m_dlg->OnCommand(CPlaylistDlg::kLoadPlaylist);
    EXPECT_EQ(w.Entries(), std::vector<std::string>({"/m/a.mp3", "/m/b.mp3"}));
    EXPECT_EQ(w.m_dialogs.m_titles, std::vector<std::string>({"Open M3U File", "Open M3U File"}));
    // Loading does not make the list file.
    EXPECT_FALSE(std::filesystem::exists(w.m_dlg->Store().GetListFilePath()));
}

// A write that runs into the file size limit fails as a full disk does.
class CFileSizeLimit
{
  public:
    // Lowers the limit for the whole process, so every regular file written while the object lives
    // is held to it. Keep its scope down to the one command under test.
    explicit CFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // By default SIGXFSZ ends the process. Ignored, it lets the write come back with EFBIG,
        // which the code under test can then report. It is set before the limit drops, so no write
        // meets the limit with the old handler.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Starts from a copy of the old values and lowers only the soft limit. With the hard limit
        // untouched, the destructor may raise the soft one again without privileges.
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~CFileSizeLimit()
    {
        // Undone in the reverse order: the limit is lifted before the signal gets its old handler
        // back.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

  private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// Each failure is provoked through the file system itself, and the old contents are read back
// after it. The two menu commands report in a message box, while the list file's rewrite reports
// on standard error.
TEST(PlaylistWindow, FailedSaveAndLoadSayWhichFileAndWhyAndKeepTheOldFile)
{
    SPlaylistWindow w;
    const std::string target = w.m_dir.Write("keep.m3u", "/old/one.mp3\r\n");
    // The entry and its line end make 202 bytes, far over the limit of 16 set below.
    w.SetEntries({std::string(200, 'x')});
    w.m_dialogs.m_save = target;
    QString text, info, title;
    // Armed before the command, because the message box runs its own event loop: OnCommand returns
    // only after this callback has accepted the box. The strings are copied out here, while the
    // box still exists.
    WhenModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_TRUE(box);
        title = box->windowTitle();
        text = box->text();
        info = box->informativeText();
        box->accept();
    });
    {
        // The inner scope lifts the limit before the checks, so their output and later files are
        // not held to it.
        CFileSizeLimit limit(16);
        w.m_dlg->OnCommand(CPlaylistDlg::kSavePlaylist);
    }
    EXPECT_EQ(title, "Save PlayList");
    EXPECT_TRUE(text.contains(QString::fromStdString(target))) << text.toStdString();
    // The system's own reason must reach the user. strerror gives text in the locale's encoding,
    // hence fromLocal8Bit.
    EXPECT_EQ(info, QString::fromLocal8Bit(std::strerror(EFBIG)));
    // The old list is intact after the failed write, so a save must not truncate its target before
    // the new contents are complete.
    EXPECT_EQ(ReadBytes(target), "/old/one.mp3\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(w.m_dir.Path()), {}), 1); // no temporary left

    // A folder is no playlist to load.
    w.m_dialogs.m_open = w.m_dir.Path();
    // Needed again, since WhenModal deletes its timer after one window.
    WhenModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_TRUE(box);
        title = box->windowTitle();
        text = box->text();
        info = box->informativeText();
        box->accept();
    });
    w.m_dlg->OnCommand(CPlaylistDlg::kLoadPlaylist);
    EXPECT_EQ(title, "Load Playlist");
    EXPECT_TRUE(text.contains(QString::fromStdString(w.m_dir.Path())));
    // Only the presence of a reason is checked, not its wording.
    EXPECT_FALSE(info.isEmpty());

    // The list file's rewrite fails with one line on standard error.
    w.SetEntries({std::string(400, 'y')});
    std::filesystem::create_directories(w.m_dir.Path("data"));
    WriteBytes(w.m_dir.Path("data/MP3List.m3u"), "/old/list.mp3\r\n");
    testing::internal::CaptureStderr();
    {
        CFileSizeLimit limit(300); // room for the message, which goes to a file here
        // Remove File rewrites the list even when it takes nothing out. The entry and its line end
        // need 402 bytes, over the limit of 300, while the message fits under it.
        w.m_dlg->RemoveFile();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("MP3List.m3u"), std::string::npos) << err;
    EXPECT_NE(err.find(std::strerror(EFBIG)), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_EQ(w.ListFile(), "/old/list.mp3\r\n");
}

TEST(PlaylistWindow, AboutBoxFromItsTable)
{
    SPlaylistWindow w;
    QString title;
    QStringList labels;
    QSize size;
    QImage picture;
    // Everything is read inside the callback, as the box is on screen only until the click on OK
    // at its end lets OnCommand return.
    WhenModal([&](QWidget *modal) {
        title = modal->windowTitle();
        size = modal->size();
        // Texts and the picture are both labels, so each one is asked for both and the empty
        // answers are passed over.
        for (QLabel *label : modal->findChildren<QLabel *>()) {
            if (!label->text().isEmpty())
                labels << label->text();
            if (!label->pixmap().isNull())
                picture = label->pixmap().toImage();
        }
        auto *ok = modal->findChild<QPushButton *>("c1");
        ASSERT_TRUE(ok);
        EXPECT_EQ(ok->text(), "OK");
        EXPECT_EQ(ok->geometry(), QRect(224, 14, 84, 24));
        ok->click();
    });
    w.m_dlg->OnCommand(CPlaylistDlg::kAbout);
    EXPECT_EQ(title, "Kestrofon About");
    EXPECT_EQ(size, QSize(322, 90));
    EXPECT_TRUE(labels.join(' ').contains("Kestrofon Version"));
    // Its picture is the application's icon, as the menu and the windows show it.
    const QImage::Format format = QImage::Format_ARGB32_Premultiplied; // as a pixmap holds it
    // Comparing two QImages also compares their formats, so both sides are converted to the same
    // one.
    EXPECT_EQ(picture.convertToFormat(format),
              QImage(QStringLiteral(":/icon/hicolor/32x32/apps/kestrofon.png")).convertToFormat(format));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Keys and clicks in the usual extended-selection way.
TEST(PlaylistBox, KeyboardAndMouseSelection)
{
    SPlaylistWindow w;
    std::vector<std::string> entries;
    for (int i = 0; i < 40; ++i)
        entries.push_back("/m/" + std::to_string(i) + ".mp3");
    w.SetEntries(entries);
    w.m_dlg->show();
    CPlaylistBox *box = w.m_dlg->ListBox();
    box->setFocus();
    // The distance of a page key, one less than the whole rows in view. A viewport 250 pixels high
    // with rows of 16 holds 15, so the page would be 14 and Page Down from row 0 would reach the
    // last whole row.
    const int page = box->viewport()->height() / box->MeasureItem() - 1;
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(box, k, mods); };
    auto click = [&](int row, Qt::KeyboardModifiers mods = {}) {
        // Mouse events go to the viewport, whose coordinates ItemRect uses, while keys go to the
        // box itself. The row has to be scrolled into view for the click to land on it.
        QTest::mouseClick(box->viewport(), Qt::LeftButton, mods, box->ItemRect(row).center());
    };
    // One action with the selection and current row expected after it. The steps are not
    // independent: each starts from the selection, current entry and anchor that the one before
    // left.
    struct Step {
        std::function<void()> act;
        std::vector<int> selected;
        int current;
    };
    // A plain click or arrow selects one row and sets the anchor there, Shift selects from the
    // anchor to the current row, and Ctrl keeps what is already selected. So Ctrl with a click on
    // 6 adds to {2, 3}, Shift alone then replaces all with 6 to 8, and Shift with Ctrl adds the
    // range down to 1.
    const Step steps[] = {
        {[&] { click(2); }, {2}, 2},
        {[&] { key(Qt::Key_Down); }, {3}, 3},
        {[&] { key(Qt::Key_Down, Qt::ShiftModifier); }, {3, 4}, 4},
        {[&] {
             // The anchor is still 3 from the plain Down. The current row goes from 4 through 3 to
             // 2, so the range shrinks to {3} and then grows upwards to {2, 3}.
             key(Qt::Key_Up, Qt::ShiftModifier);
             key(Qt::Key_Up, Qt::ShiftModifier);
         },
         {2, 3},
         2},
        {[&] {
             // Ctrl with an arrow moves only the current row, from 2 to 4, so that Space can then
             // act on a row away from the selection.
             key(Qt::Key_Down, Qt::ControlModifier);
             key(Qt::Key_Down, Qt::ControlModifier);
         },
         {2, 3},
         4},
        {[&] { key(Qt::Key_Space); }, {2, 3, 4}, 4},
        {[&] { key(Qt::Key_Space, Qt::ControlModifier); }, {2, 3}, 4},
        {[&] { click(6, Qt::ControlModifier); }, {2, 3, 6}, 6},
        {[&] { click(8, Qt::ShiftModifier); }, {6, 7, 8}, 8}, // from the anchor, the last entry clicked
        {[&] { click(1, Qt::ShiftModifier | Qt::ControlModifier); }, {1, 2, 3, 4, 5, 6, 7, 8}, 1},
        {[&] { key(Qt::Key_Home); }, {0}, 0},
        {[&] { key(Qt::Key_PageDown); }, {page}, page},
        {[&] { key(Qt::Key_End, Qt::ShiftModifier); },
         [&] {
             // Built on the spot because it depends on the page: Page Down left the anchor there,
             // and Shift with End extends from it to row 39.
             std::vector<int> v;
             for (int i = page; i < 40; ++i)
                 v.push_back(i);
             return v;
         }(),
         39},
        {[&] { key(Qt::Key_PageUp); }, {39 - page}, 39 - page},
        {[&] {
             // Down on the last row must stay on it and not wrap to the first.
             key(Qt::Key_End);
             key(Qt::Key_Down);
         },
         {39},
         39},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        steps[i].act();
        EXPECT_EQ(w.Selected(), steps[i].selected) << "step " << i;
        EXPECT_EQ(w.List().GetCurrent(), steps[i].current) << "step " << i;
        const QRect row = box->ItemRect(w.List().GetCurrent());
        EXPECT_TRUE(box->viewport()->rect().contains(row)) << "step " << i << " keeps the current entry in view";
    }
    // Delete removes as Remove File does.
    key(Qt::Key_Home);
    // Home has selected row 0 alone. After its removal the old row 1 becomes row 0 and is selected
    // in its place.
    key(Qt::Key_Delete);
    EXPECT_EQ(w.List().GetCount(), 39);
    EXPECT_EQ(w.List().GetEntryText(0), "/m/1.mp3");
    EXPECT_EQ(w.Selected(), std::vector<int>({0}));
    // The first line is 8 characters of path and 2 of line end, which makes 10.
    EXPECT_EQ(w.ListFile().substr(0, 10), "/m/1.mp3\r\n");
}

namespace
{
// Repaints at once, so that a change just made to the model is in the picture. The RGB32 format is
// the one Reference draws in, which lets the two be compared whole.
QImage Grab(CPlaylistBox *box)
{
    box->viewport()->repaint();
    return box->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The entry as the rules draw it: background, then one line of text whose
// top is 2 pixels below the entry's, not clipped.
QImage Reference(const QSize &size, const QFont &font, const QString &text, QColor back, QColor ink)
{
    QImage image(size, QImage::Format_RGB32);
    // The screen's resolution, so that the font's points become the same pixels.
    image.setDotsPerMeterX(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchX() / 0.0254));
    // At 96 dots per inch this gives 96 / 0.0254 = 3779.5, rounded to 3780. It must be set before
    // the painter and the font metrics use the image, as both turn points into pixels by it.
    image.setDotsPerMeterY(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 0.0254));
    image.fill(back);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRect(0, 2, size.width(), QFontMetrics(font, &image).height()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, text);
    return image;
}

// Tells whether any pixel in the area differs from the background, be it text, a frame or a focus
// rectangle. The area is first cut to the image, so pixelColor is never asked for a point outside.
// An area left empty has no ink.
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

TEST(PlaylistBox, DrawsEntriesInTheSystemColoursWithTheTextTwoPixelsDown)
{
    SPlaylistWindow w;
    // Four distinct colours fixed by the test, so that the pixel comparisons do not depend on the
    // desktop's palette.
    const QColor base(255, 255, 255), highlight(10, 36, 106), text(0, 0, 0), highText(255, 255, 0);
    QPalette pal = w.m_dlg->palette();
    pal.setColor(QPalette::Base, base);
    pal.setColor(QPalette::Highlight, highlight);
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::HighlightedText, highText);
    w.m_dlg->setPalette(pal);
    const std::string longPath = "/music/" + std::string(300, 'w') + ".mp3";
    // With titles off an entry is drawn as its path unchanged, which is the text the references
    // use.
    w.m_dlg->SetShowTitles(false);
    w.SetEntries({"/m/plain.mp3", "/m/chosen.mp3", longPath});
    w.List().UnselectAll();
    w.List().SetSelected(1, true);
    w.m_dlg->show();
    w.m_dlg->activateWindow();
    CPlaylistBox *box = w.m_dlg->ListBox();
    box->clearFocus(); // no focus rectangle in the comparisons
    const QImage shot = Grab(box);
    const int width = shot.width();
    const QFont font = box->font();

    EXPECT_EQ(box->ItemRect(1), QRect(0, 16, width, 16));
    const QImage plain = shot.copy(box->ItemRect(0));
    // With the variable set to a folder, the drawn list and the expected entry are saved there to
    // be compared by eye. The checks themselves are the same either way.
    if (const char *dump = std::getenv("KESTROFON_DUMP")) {
        shot.save(QString(dump) + "/shot.png");
        Reference(plain.size(), font, "/m/plain.mp3", base, text).save(QString(dump) + "/ref.png");
    }
    EXPECT_EQ(plain, Reference(plain.size(), font, "/m/plain.mp3", base, text));
    const QImage chosen = shot.copy(box->ItemRect(1));
    EXPECT_EQ(chosen, Reference(chosen.size(), font, "/m/chosen.mp3", highlight, highText));
    // Nothing of the text in the entry's two top rows.
    EXPECT_FALSE(HasInk(shot, QRect(0, 16, width, 2), highlight));
    // A path longer than the list is wide runs to the list's own edge.
    const QRect last = box->ItemRect(2);
    // The last 8 pixels of the row must hold some of the text, so a long path is neither shortened
    // nor given a margin.
    EXPECT_TRUE(HasInk(shot, QRect(width - 8, last.top(), 8, last.height()), base));
    // Below the entries the list shows its window colour.
    EXPECT_FALSE(HasInk(shot, QRect(0, 48, width, shot.height() - 48), base));

    // Deselecting repaints in the window colours.
    w.List().SetSelected(1, false);
    // Covers only row 1, whose change of selection must by itself lead to a fresh drawing.
    const QImage after = Grab(box).copy(box->ItemRect(1));
    EXPECT_EQ(after, Reference(after.size(), font, "/m/chosen.mp3", base, text));

    // An entry that could not be played is greyed, and its tooltip says why.
    const QColor grey(128, 128, 128);
    // Greyed entries take their ink from the palette's Disabled group, although the list itself is
    // enabled.
    pal.setColor(QPalette::Disabled, QPalette::Text, grey);
    w.m_dlg->setPalette(pal);
    w.List().SetEntryProblem("/m/plain.mp3", "not audio that this player can play");
    const QImage greyed = Grab(box).copy(box->ItemRect(0));
    EXPECT_EQ(greyed, Reference(greyed.size(), font, "/m/plain.mp3", base, grey));
    // The problem was set by path, not by row. It adds a second line to the tooltip of that entry,
    // and an entry without one shows its path alone.
    EXPECT_EQ(box->TooltipText(0), QStringLiteral("/m/plain.mp3\nNot played: not audio that this player can play"));
    EXPECT_EQ(box->TooltipText(1), QStringLiteral("/m/chosen.mp3"));
}

// Also in a font taller than an entry (Noto Sans, a large desktop font):
// the entries grow to hold a line, so no entry's descenders run under the
// next one.
TEST(PlaylistBox, AHugeLineDrawsAsItsVisibleStart)
{
    SPlaylistWindow w;
    std::string huge = "/m/";
    huge.reserve(10 << 20);
    while (huge.size() < (10u << 20))
        huge += "\xc3\xa9t\xc3\xa9-song-";
    // The second entry is the start of the first, and 2000 bytes are already much more than a row
    // can show. The two rows must therefore look the same, however long the text behind them is.
    w.SetEntries({huge, huge.substr(0, 2000)});
    w.List().UnselectAll();
    w.m_dlg->show();
    CPlaylistBox *box = w.m_dlg->ListBox();
    box->clearFocus();
    QFont tall = box->font();
    tall.setPixelSize(22);
    for (const QFont &font : {box->font(), tall}) {
        box->setFont(font);
        // A row has to hold the line's height and the drop above it, and the height must follow a
        // font set after the window is shown.
        EXPECT_GE(box->ItemRect(0).height(), QFontMetrics(font).height() + CPlaylistBox::kTextDrop);
        const QImage shot = Grab(box);
        QImage first = shot.copy(box->ItemRect(0));
        QImage second = shot.copy(box->ItemRect(1)).copy(QRect(0, 0, first.width(), first.height()));
        if (const char *dump = std::getenv("KESTROFON_DUMP"))
            shot.save(QString(dump) + QStringLiteral("/huge-%1.png").arg(font.pixelSize()));
        EXPECT_EQ(first, second) << font.pixelSize();
    }
}

// An empty list has no row to carry the focus rectangle, so it is drawn where row 0 would be: ink
// in the top 16 pixels, none in the 16 below, and none at all once a button has the focus.
TEST(PlaylistBox, EmptyListShowsItsFocusAtTheFirstPlace)
{
    SPlaylistWindow w;
    w.m_dlg->show();
    QApplication::setActiveWindow(w.m_dlg.get());
    CPlaylistBox *box = w.m_dlg->ListBox();
    const QColor base = box->palette().color(QPalette::Base);
    box->setFocus();
    // Without the focus the drawing checks below would mean nothing, so the test stops here.
    ASSERT_TRUE(box->hasFocus());
    EXPECT_TRUE(HasInk(Grab(box), QRect(0, 0, box->viewport()->width(), 16), base));
    EXPECT_FALSE(HasInk(Grab(box), QRect(0, 16, box->viewport()->width(), 16), base));
    w.m_dlg->findChild<QPushButton *>("c1014")->setFocus();
    EXPECT_FALSE(HasInk(Grab(box), QRect(0, 0, box->viewport()->width(), 16), base));
}

namespace
{
// Sends the enter event and then the drop, the order in which a real drag reaches a window.
// sendEvent returns only when the event is handled, so the data can live on the stack.
void Drop(QWidget *target, const std::vector<std::string> &paths, const QString &text = {})
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string &p : paths)
        urls << QUrl::fromLocalFile(QString::fromStdString(p));
    // URLs are set only when there are paths, so that a drop of text alone carries no URL list,
    // not even an empty one.
    if (!urls.isEmpty())
        mime.setUrls(urls);
    if (!text.isEmpty())
        mime.setText(text);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
}
} // namespace

TEST(PlaylistWindow, DropsAddFilesFoldersAndPlaylistsInOrder)
{
    SPlaylistWindow w;
    ScratchDir music("kestrofon-drop");
    const std::string one = music.Write("one.mp3", "x");
    music.Write("note.txt", "x");
    // cd2 is made and filled before cd1, so the expected order of cd1 before cd2 cannot come from
    // the order of creation. The mixed case of the extensions shows that they are matched without
    // regard to case.
    std::filesystem::create_directories(music.Path("album/cd2"));
    std::filesystem::create_directories(music.Path("album/cd1"));
    music.Write("album/cd2/b.MP3", "x");
    music.Write("album/cd1/z.mp3", "x");
    music.Write("album/a.Mp3", "x");
    music.Write("album/cover.jpg", "x");
    const std::string list = music.Write("mix.m3u", "/else/where.mp3\r\nrelative.mp3\r\n");
    w.m_dlg->show();
    // The text file and the path that does not exist are passed over without stopping the rest.
    // The folder and the playlist are replaced by their contents at their own place in the drop.
    Drop(w.m_dlg.get(), {music.Path("note.txt"), one, music.Path("album"), list, music.Path("gone.mp3")});
    // The playlist's relative line is resolved against the folder the playlist is in. Its absolute
    // line is kept as written, though no such file was made.
    const std::vector<std::string> expected = {one,
                                               music.Path("album/a.Mp3"),
                                               music.Path("album/cd1/z.mp3"),
                                               music.Path("album/cd2/b.MP3"),
                                               "/else/where.mp3",
                                               music.Path("relative.mp3")};
    EXPECT_EQ(w.Entries(), expected);
    std::string file;
    for (const std::string &e : expected)
        file += e + "\r\n";
    EXPECT_EQ(w.ListFile(), file);
    // Text and web addresses are not files.
    Drop(w.m_dlg.get(), {}, "hello");
    // DroppedPaths needs no window, so it is asked directly. A web address has no local path and
    // yields nothing.
    QMimeData web;
    web.setUrls({QUrl("https://example.org/a.mp3")});
    EXPECT_TRUE(CPlaylistDlg::DroppedPaths(&web).empty());
    EXPECT_EQ(w.Entries(), expected);
}
