/*
 * Runs the playlist window: builds its controls and menus from resource templates and turns
 * clicks, keys, menu choices and drops into changes of the playlist model. The list draws straight
 * from that model, the store reads and writes the list file, and the host, which may be null, is
 * the player. Buttons and template menu items meet in OnCommand, while playing goes through
 * PlayCurrentEntry to the host. Work that needs tags or a look at the disk waits in a nested event
 * loop with a progress window, so the list may change meanwhile. The caller constructs the window,
 * may then pass settings, and calls OnInitDialog to load the list file.
 */
#include "playlist/PlaylistDlg.h"

#include "platform/dialogs/QtFileDialogs.h"
#include "platform/res/Resources.h"
#include "playlist/AboutBox.h"
#include "playlist/DroppedFiles.h"
#include "playlist/EntryChecks.h"
#include "playlist/JumpDlg.h"
#include "playlist/ListFile.h"
#include "playlist/PlaylistBox.h"
#include "playlist/ReplayGainMenu.h"
#include "settings/ViewSettings.h"
#include "text/TagText.h"
#include "widgets/DialogControls.h"
#include "widgets/DisplayText.h"

#include <QActionGroup>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace
{
using Operation = void (CPlaylistDlg::*)();
// Pairs a command id with a member function that takes and returns nothing. Operations that return
// a result do not fit this type, so OnCommand calls those by name.
struct SCommand {
    int m_id;
    Operation m_operation;
};

// The message map: button and menu ids to operations (Add File, which
// answers whether files were added, is dispatched on its own).
constexpr SCommand kMessageMap[] = {
    {CPlaylistDlg::kRemoveFile, &CPlaylistDlg::RemoveFile},
    {CPlaylistDlg::kMoveUp, &CPlaylistDlg::MoveUp},
    {CPlaylistDlg::kMoveDown, &CPlaylistDlg::MoveDown},
    {CPlaylistDlg::kClear, &CPlaylistDlg::Clear},
    {CPlaylistDlg::kLoadPlaylist, &CPlaylistDlg::LoadPlaylist},
    {CPlaylistDlg::kSavePlaylist, &CPlaylistDlg::SavePlaylist},
    {CPlaylistDlg::kClose, &CPlaylistDlg::Close},
    {CPlaylistDlg::kSelectAll, &CPlaylistDlg::SelectAll},
    {CPlaylistDlg::kInvertSelect, &CPlaylistDlg::InvertSelect},
    {CPlaylistDlg::kUnselectAll, &CPlaylistDlg::UnselectAll},
    {CPlaylistDlg::kAbout, &CPlaylistDlg::About},
    {CPlaylistDlg::kJumpToTrack, &CPlaylistDlg::JumpToTrack},
};

// The Sort menus, in the order they list the keys.
constexpr std::pair<ESortKey, const char *> kSortKeys[] = {
    {ESortKey::Title, QT_TRANSLATE_NOOP("CPlaylistDlg", "By &Title")},
    {ESortKey::Artist, QT_TRANSLATE_NOOP("CPlaylistDlg", "By &Artist")},
    {ESortKey::Album, QT_TRANSLATE_NOOP("CPlaylistDlg", "By Al&bum and Track Number")},
    {ESortKey::FileName, QT_TRANSLATE_NOOP("CPlaylistDlg", "By &File Name")},
    {ESortKey::Path, QT_TRANSLATE_NOOP("CPlaylistDlg", "By &Path")},
    {ESortKey::Length, QT_TRANSLATE_NOOP("CPlaylistDlg", "By &Length")},
    {ESortKey::Reverse, QT_TRANSLATE_NOOP("CPlaylistDlg", "&Reverse")},
    {ESortKey::Random, QT_TRANSLATE_NOOP("CPlaylistDlg", "Ran&domise")},
};

// Runs the window's loop until left() says nothing is left, with a progress
// window (shown only when the wait is long) whose Cancel ends the wait.
// True when nothing was left, false when cancelled.
bool WaitWithProgress(QWidget *parent, const QString &text, size_t total, const std::function<size_t()> &left)
{
    // Asked once before any window is made, so work that is already done costs neither a dialog
    // nor a turn of the event loop.
    if (left() == 0)
        return true;
    QProgressDialog progress(text, QObject::tr("Cancel"), 0, static_cast<int>(total), parent);
    // Blocks input to the parent window while the nested loop runs. Timers and other events are
    // still delivered, so callers must not assume that the model is the same afterwards.
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(20);
    bool finished = false;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        // Read once per tick, so that the bar and the decision to stop rest on the same number.
        const size_t now = left();
        // The clamp keeps the unsigned subtraction from wrapping should left() ever report more
        // than total. With 10 in all and 3 left the bar stands at 7.
        progress.setValue(static_cast<int>(total - std::min(now, total)));
        // Set before the cancel test, so work found complete on this tick counts as finished even
        // if Cancel was pressed at the same time.
        finished = now == 0;
        if (finished || progress.wasCanceled())
            loop.quit();
    });
    // Ends the loop at once on Cancel instead of at the next tick; finished is then still false,
    // which is what the caller gets.
    QObject::connect(&progress, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
    tick.start();
    loop.exec();
    return finished;
}

// The files of paths as the disk finds them, looked at off the window's
// thread; null when the user cancelled.
std::shared_ptr<CEntryChecks> CheckFiles(QWidget *parent, const QString &text, std::vector<std::string> paths)
{
    // Takes the paths over by value, so the check has its own strings and does not depend on the
    // model's views while it runs.
    std::shared_ptr<CEntryChecks> checks = CEntryChecks::Start(std::move(paths));
    const CEntryChecks &c = *checks;
    // What is left is the count less those done, so the wait ends when the two are equal. Only a
    // cancel makes this false.
    if (!WaitWithProgress(parent, text, c.Count(), [&c] { return c.Count() - c.Done(); })) {
        checks->Stop();
        return nullptr;
    }
    return checks;
}

// Why a read or write failed, in words: the system's reason where it gave
// one, else what the file is.
QString FailureReason(int error, const std::string &path)
{
    // Callers set errno to 0 before the operation, so a value other than 0 here comes from that
    // operation and not from an older failure.
    if (error != 0)
        return QString::fromLocal8Bit(std::strerror(error));
    // With no system error the file itself is examined: a folder gives the first answer, a regular
    // file above kMaxListFileBytes the second. If stat fails, as for a missing file, both tests
    // are passed over and the general sentence is used.
    struct stat st = {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return QStringLiteral("It is not a regular file.");
    if (::stat(path.c_str(), &st) == 0 && st.st_size > kMaxListFileBytes)
        return QStringLiteral("It is too large to be a playlist.");
    return QStringLiteral("The file could not be read or written.");
}
} // namespace

// BuildControls must come before the last two calls, as it creates m_list, which both of them use.
// Titles or paths start at the default of SViewSettings and stay so until UseSettings reads the
// stored choice.
CPlaylistDlg::CPlaylistDlg(QWidget *parent, IPlaylistHost *host, IFileDialogs &dialogs, std::string listFilePath,
                           CEntryDescriptions::Describer describer)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint),
      m_descriptions(std::make_unique<CEntryDescriptions>(std::move(describer))), m_host(host), m_dialogs(dialogs),
      m_store(m_model, dialogs, std::move(listFilePath))
{
    setFont(DialogFont());
    setAcceptDrops(true);
    BuildControls();
    m_list->SetDescriptions(m_descriptions.get());
    SetShowTitles(SViewSettings{}.m_showTitles);
}

// The list watches the model, a member that goes before the window's children.
CPlaylistDlg::~CPlaylistDlg()
{
    // Deleting a child widget also takes it off its parent's list of children, so the base class
    // destructor does not delete it a second time.
    delete m_list;
}

// Builds the client area from the dialog template and records each control's first rectangle in
// m_placed, from which LayOut works out later positions. The list is made here because
// MakeDialogControl does not get the model it needs.
void CPlaylistDlg::BuildControls()
{
    const SDialogTemplate dialog = LoadDialogTemplate(kResourceId);
    setWindowTitle(QString::fromStdString(dialog.m_title));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QMenuBar(this);
    BuildMenu(bar);
    layout->setMenuBar(bar);
    // The dialog's size is its client area, below the menu bar: the least it
    // can be. Grown, the client area lays its controls out anew.
    m_tableSize = QSize(dialog.m_width * kDialogUnitPixels, dialog.m_height * kDialogUnitPixels);
    auto *client = new QWidget(this);
    m_client = client;
    client->setMinimumSize(m_tableSize);
    client->resize(m_tableSize);
    // Resizes of the client area reach LayOut through eventFilter, as the client is a plain
    // QWidget with no resize handler of its own here.
    client->installEventFilter(this);
    layout->addWidget(client);
    for (const SDialogControl &c : dialog.m_controls) {
        if (c.m_kind == SDialogControl::Kind::ListBox) {
            m_list = new CPlaylistBox(m_model, client);
            m_list->setGeometry(DialogControlRect(c));
            m_list->setObjectName(DialogControlName(c.m_id));
            m_placed.push_back({m_list, DialogControlRect(c)});
            continue;
        }
        // May give null for a control; such a control is not placed, and the qobject_cast below
        // then gives null as well.
        QWidget *widget = MakeDialogControl(c, client);
        if (widget)
            m_placed.push_back({widget, widget->geometry()});
        if (auto *button = qobject_cast<QPushButton *>(widget)) {
            // Buttons can be reached by Tab but do not take the focus when clicked, so the list
            // keeps the keyboard after a click on Remove or Move Up.
            button->setFocusPolicy(Qt::TabFocus);
            const int id = c.m_id;
            connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
        }
    }
    if (!m_list) { // the table is built in; this only keeps a broken one from crashing
        m_list = new CPlaylistBox(m_model, client);
        m_placed.push_back({m_list, QRect(QPoint(), m_tableSize)});
    }
    // The size hint comes from the layout, so it covers the menu bar as well as the client's
    // minimum size.
    resize(sizeHint());
    m_list->SetActivateHandler([this] { PlayCurrentEntry(); });
    m_list->SetDeleteHandler([this] { RemoveFile(); });
    m_list->setFocus();
}

// Adds the template's popups in order. The popup that holds Select All also gets the two Sort
// submenus, and the View menu is put on the bar right after it; Options comes last.
void CPlaylistDlg::BuildMenu(QWidget *barWidget)
{
    auto *bar = static_cast<QMenuBar *>(barWidget);
    for (const SMenuPopup &popup : LoadMenuTemplate(kMenuId).m_popups) {
        QMenu *menu = bar->addMenu(QString::fromStdString(popup.m_text));
        for (const SMenuItem &item : popup.m_items) {
            // Id 0 marks a separator in the template, so no command may use it.
            if (item.m_id == 0) {
                menu->addSeparator();
                continue;
            }
            QAction *action = menu->addAction(QString::fromStdString(item.m_text));
            // The name is the letter m and the id, so an item with id 12 is called m12. The
            // searches for Select All below find the action by this name, so the two must keep the
            // same form.
            action->setObjectName(QStringLiteral("m%1").arg(item.m_id));
            if (item.m_id == kSelectAll)
                action->setShortcut(QKeySequence::SelectAll);
            if (item.m_id == kJumpToTrack)
                action->setShortcut(QKeySequence(Qt::Key_J));
            const int id = item.m_id;
            connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        }
        // findChild searches the whole window, so it can find an action of an earlier popup; the
        // contains test makes sure the submenus go only into the menu that holds it.
        if (menu->actions().contains(findChild<QAction *>(QStringLiteral("m%1").arg(kSelectAll)))) {
            // The whole list, or the selected entries among the rows they hold.
            menu->addSeparator();
            for (const bool selectionOnly : {false, true}) {
                QMenu *sort = menu->addMenu(selectionOnly ? tr("Sort Se&lection") : tr("S&ort"));
                sort->setObjectName(selectionOnly ? QStringLiteral("mSortSelection") : QStringLiteral("mSort"));
                for (const auto &[key, text] : kSortKeys) {
                    if (key == ESortKey::Reverse)
                        sort->addSeparator();
                    QAction *action = sort->addAction(tr(text));
                    // The key's number is appended to the submenu's name, which keeps the actions
                    // of the whole-list and the selection menus apart.
                    action->setObjectName(QStringLiteral("%1%2").arg(sort->objectName()).arg(static_cast<int>(key)));
                    // A copy: a structured binding cannot be captured by every compiler the project builds with.
                    const ESortKey sortKey = key;
                    connect(action, &QAction::triggered, this,
                            [this, sortKey, selectionOnly] { Sort(sortKey, selectionOnly); });
                }
            }
        }
        if (menu->actions().contains(findChild<QAction *>(QStringLiteral("m%1").arg(kSelectAll)))) {
            // How the entries read: by their tags, or by their paths.
            QMenu *view = bar->addMenu(tr("&View"));
            auto *group = new QActionGroup(view);
            m_showTitles = view->addAction(tr("Show &Titles"));
            m_showTitles->setObjectName(QStringLiteral("mShowTitles"));
            m_showPaths = view->addAction(tr("Show &Paths"));
            m_showPaths->setObjectName(QStringLiteral("mShowPaths"));
            // The action group makes the two choices exclusive, so checking one unchecks the
            // other.
            for (QAction *choice : {m_showTitles, m_showPaths}) {
                choice->setCheckable(true);
                group->addAction(choice);
                // Connected to triggered, which setChecked does not emit. Showing a stored choice
                // through SetShowTitles therefore neither comes back here nor writes the settings
                // again.
                connect(choice, &QAction::triggered, this, [this, choice] {
                    SetShowTitles(choice == m_showTitles);
                    SaveViewSettings(m_settingsPath, {ShowsTitles()});
                });
            }
        }
    }
    // How the player plays: settings of the player's, shown as they are whenever the menu opens. A window
    // without a player has none to choose.
    QMenu *options = bar->addMenu(tr("&Options"));
    if (!m_host)
        return;
    QAction *gapless = options->addAction(tr("&Gapless Play"));
    gapless->setObjectName(QStringLiteral("mGapless"));
    gapless->setCheckable(true);
    // Captures the host through this, which is sound because the null host has already returned
    // above.
    connect(options, &QMenu::aboutToShow, this, [this, gapless] { gapless->setChecked(m_host->Gapless()); });
    connect(gapless, &QAction::triggered, this, [this, gapless] {
        // Toggles what the host reports, not the check mark, and then reads the host again. The
        // mark thus shows the state the player really has, even if it did not take the change.
        m_host->SetGapless(!m_host->Gapless());
        gapless->setChecked(m_host->Gapless());
    });
    AddReplayGainMenu(*options, *m_host);
}

// Keeps the path before loading, as the View actions later save to the same file.
void CPlaylistDlg::UseSettings(const QString &settingsPath)
{
    m_settingsPath = settingsPath;
    SetShowTitles(LoadViewSettings(settingsPath).m_showTitles);
}

void CPlaylistDlg::SetShowTitles(bool on)
{
    m_list->SetShowTitles(on);
    // Both actions are null when no popup held Select All, and also if this is called before the
    // menu is built; the list itself is still switched.
    if (m_showTitles) {
        m_showTitles->setChecked(on);
        m_showPaths->setChecked(!on);
    }
}

bool CPlaylistDlg::ShowsTitles() const
{
    return m_list->ShowsTitles();
}

// Puts the playing mark on the entry with this path. As a path can be listed more than once, the
// current entry is preferred, then the entry already marked, and only then the first match from
// the top. With the path at rows 2 and 7, the mark on 7 and another path current at row 4, the
// mark stays on 7. Without a match the mark is removed.
void CPlaylistDlg::ShowPlaying(bool playing, const std::string &path)
{
    if (!playing || path.empty()) {
        m_list->SetPlaying(-1);
        return;
    }
    const int count = m_model.GetCount();
    const int current = m_model.GetCurrent();
    const int marked = m_list->Playing();
    if (current >= 0 && m_model.GetEntryView(current) == path) {
        m_list->SetPlaying(current);
        return;
    }
    // The range is tested before the view is fetched, as the marked row may lie beyond the end of
    // a list that has become shorter.
    if (marked >= 0 && marked < count && m_model.GetEntryView(marked) == path)
        return;
    int found = -1;
    for (int i = 0; i < count && found < 0; ++i)
        if (m_model.GetEntryView(i) == path)
            found = i;
    m_list->SetPlaying(found);
}

// The list takes what the window grows by; the buttons keep to the bottom
// edge, those right of the list's middle to the right edge as well.
void CPlaylistDlg::LayOut()
{
    // Growth is measured from the template's size and applied to the first rectangles, never to
    // the present ones, so repeated resizing does not add up. Grown by 100 by 50, the list becomes
    // that much larger, a button left of its middle moves 50 down, and one right of it moves 100
    // right and 50 down.
    const QSize grown = m_client->size() - m_tableSize;
    // Held at 0, so that a client smaller than the template leaves the controls at their first
    // places instead of pushing them together.
    const int dw = std::max(grown.width(), 0), dh = std::max(grown.height(), 0);
    QRect listRect;
    for (const SPlaced &placed : m_placed)
        if (placed.m_widget == m_list)
            listRect = placed.m_rect;
    for (const SPlaced &placed : m_placed) {
        QRect rect = placed.m_rect;
        if (placed.m_widget == m_list)
            rect.setSize(rect.size() + QSize(dw, dh));
        else
            rect.translate(rect.center().x() > listRect.center().x() ? dw : 0, dh);
        placed.m_widget->setGeometry(rect);
    }
}

// Lays out and then passes the event on, so the client still handles its own resize.
bool CPlaylistDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_client && event->type() == QEvent::Resize)
        LayOut();
    return QDialog::eventFilter(watched, event);
}

// The keys the list and the buttons leave go to the player, so that its
// transport and mode keys work here too; a menu that is open takes its keys
// before they come here.
void CPlaylistDlg::keyPressEvent(QKeyEvent *event)
{
    if (m_host && m_host->PlayerKey(event->key(), static_cast<int>(event->modifiers()), event->isAutoRepeat())) {
        event->accept();
        return;
    }
    // QDialog gets what the player did not want; its Escape handling calls reject, which ends in
    // Close.
    QDialog::keyPressEvent(event);
}

// Loads the list file and, if it is kept elsewhere, starts a timer that tries to take it over
// until that succeeds. Call it once, as a further call in that state would connect the timer
// again.
void CPlaylistDlg::OnInitDialog()
{
    m_store.LoadListFile();
    if (!m_store.ListFileKeptElsewhere())
        return;
    // A lock cannot be waited on without a thread blocked in it; a look now and then costs next to nothing.
    m_listFileLook.setInterval(kListFileLookMs);
    connect(&m_listFileLook, &QTimer::timeout, this, [this] { TakeOverListFile(); });
    m_listFileLook.start();
}

// Returns true once the store has taken the list file over, and stops the timer then; on false the
// timer goes on and the next tick tries again.
bool CPlaylistDlg::TakeOverListFile()
{
    if (!m_store.TakeOverListFile())
        return false;
    m_listFileLook.stop();
    return true;
}

// The four ids tested first belong to operations that return a bool or a count, which is dropped
// here. The rest are looked up in the message map, and an id found in neither place does nothing.
void CPlaylistDlg::OnCommand(int id)
{
    if (id == kAddFile) {
        AddFiles();
        return;
    }
    if (id == kAddFolder) {
        AddFolder();
        return;
    }
    if (id == kRemoveUnavailable) {
        RemoveUnavailable();
        return;
    }
    if (id == kRemoveDuplicates) {
        RemoveDuplicates();
        return;
    }
    for (const SCommand &command : kMessageMap) {
        if (command.m_id == id) {
            (this->*command.m_operation)();
            return;
        }
    }
}

void CPlaylistDlg::RedrawList()
{
    // A scroll area paints its content in the viewport, so the update must go there and not to the
    // list widget itself.
    m_list->viewport()->update();
}

// The file dialogs open above this window; while it is hidden (Play on an
// empty list), above the player window.
void CPlaylistDlg::PrepareFileDialogs()
{
    // Only the Qt dialogs take a parent; another implementation of the interface is left as it is.
    if (auto *qt = dynamic_cast<CQtFileDialogs *>(&m_dialogs))
        qt->SetParent(isVisible() ? this : parentWidget());
}

bool CPlaylistDlg::AddFiles()
{
    PrepareFileDialogs();
    const std::vector<std::string> paths = m_dialogs.ChooseOpenFiles(CPlaylistStore::AddFilesRequest());
    // An empty answer means nothing was chosen: the model and the list file are left alone.
    // Otherwise the file is written once after the last entry, not for each one.
    if (paths.empty())
        return false;
    for (const std::string &path : paths)
        m_model.AddEntry(path);
    SaveListFileOrSay();
    return true;
}

// Removes every selected entry at once; the current entry (the first kept
// one at or after it) ends selected, so one entry is always selected after a
// removal. The list file is rewritten also when nothing was removed.
void CPlaylistDlg::RemoveFile()
{
    m_model.DeleteSelected();
    // An emptied list has no row to select.
    if (m_model.GetCount() > 0)
        m_model.SetSelected(m_model.GetCurrent(), true);
    SaveListFileOrSay();
}

// Moves the current entry by deleting it and inserting its text one row higher, then selects it
// again, as the new row does not carry over the old one's selection. At the top it is only
// selected.
void CPlaylistDlg::MoveUp()
{
    const int cur = m_model.GetCurrent();
    if (cur < 0)
        return;
    if (cur == 0) {
        m_model.SetSelected(0, true);
        return;
    }
    // The text has to be copied before the delete, since the row is gone afterwards.
    const std::string text = m_model.GetEntryText(cur);
    m_model.DeleteEntry(cur);
    m_model.InsertEntry(cur - 1, text);
    m_model.SetSelected(cur - 1, true);
    m_list->EnsureVisible(cur - 1);
}

void CPlaylistDlg::MoveDown()
{
    const int n = m_model.GetCount();
    const int cur = m_model.GetCurrent();
    if (cur < 0)
        return;
    if (cur == n - 1) {
        m_model.SetSelected(cur, true);
        return;
    }
    const std::string text = m_model.GetEntryText(cur);
    m_model.DeleteEntry(cur);
    // The index counts in the list already shortened by one. With 3 entries and the middle one at
    // 1 moving, 2 remain and the insert at 2 puts it at the end. The last row has returned above,
    // so the index is never past the end.
    m_model.InsertEntry(cur + 1, text);
    m_model.SetSelected(cur + 1, true);
    m_list->EnsureVisible(cur + 1);
}

void CPlaylistDlg::Clear()
{
    m_model.ResetList();
}

void CPlaylistDlg::LoadPlaylist()
{
    PrepareFileDialogs();
    const std::optional<std::string> path = m_dialogs.ChooseOpenFile(CPlaylistStore::LoadPlaylistRequest());
    if (!path)
        return;
    // Cleared so that a refusal without a system error leaves 0, on which FailureReason judges by
    // the file instead of by an old error.
    errno = 0;
    if (!m_store.LoadList(*path))
        ShowFailure(QStringLiteral("Load Playlist"), QStringLiteral("The playlist could not be loaded from"), *path,
                    FailureReason(errno, *path));
}

void CPlaylistDlg::SavePlaylist()
{
    PrepareFileDialogs();
    const std::optional<std::string> path = m_dialogs.ChooseSaveFile(CPlaylistStore::SavePlaylistRequest());
    if (!path)
        return;
    errno = 0;
    if (!m_store.SaveList(*path))
        ShowFailure(QStringLiteral("Save PlayList"), QStringLiteral("The playlist could not be saved to"), *path,
                    FailureReason(errno, *path));
}

// The list file is rewritten without asking; a failure is only logged, and
// the old file stays as it was.
void CPlaylistDlg::SaveListFileOrSay()
{
    errno = 0;
    if (m_store.SaveListFile() || m_store.ListFileKeptElsewhere()) // the latter said once when found
        return;
    // Copied at once, because the calls that follow may change errno.
    const int error = errno;
    const std::string &path = m_store.GetListFilePath();
    // The store's own reason comes first; the system error and the look at the file serve only
    // when the store gives none.
    const std::string why = m_store.WhyListFileNotSaved().empty()
                                ? FailureReason(error, path).toLocal8Bit().toStdString()
                                : m_store.WhyListFileNotSaved();
    std::fprintf(stderr, "kestrofon: could not write the list file %s: %s\n", path.c_str(), why.c_str());
}

void CPlaylistDlg::ShowFailure(const QString &title, const QString &what, const std::string &path,
                               const QString &reason)
{
    // The two-argument form of arg fills both places in one pass, so a file name that contains %1
    // or %2 is shown as it is.
    QMessageBox box(QMessageBox::Warning, title, QStringLiteral("%1\n%2").arg(what, DisplayText(path)), QMessageBox::Ok,
                    this);
    box.setInformativeText(reason);
    box.exec();
}

// Tells the host first, where there is one, that the list is hidden and its button released. The
// base class's reject is named explicitly, because the override calls Close and a plain reject()
// would recurse without end.
void CPlaylistDlg::Close()
{
    if (m_host) {
        m_host->SetPlaylistShown(0);
        m_host->ReleasePlaylistButton();
    }
    QDialog::reject();
}

// Escape and the window's close button reach QDialog's reject, so overriding it lets those ways
// out tell the host just as the Close command does.
void CPlaylistDlg::reject()
{
    Close();
}

void CPlaylistDlg::SelectAll()
{
    m_model.SelectAll();
}

void CPlaylistDlg::InvertSelect()
{
    m_model.InvertSelection();
    RedrawList();
}

void CPlaylistDlg::UnselectAll()
{
    m_model.UnselectAll();
    RedrawList();
}

void CPlaylistDlg::About()
{
    CAboutBox box(this);
    box.exec();
}

// Hands the current entry's path to the host and starts it. With no current entry the path is left
// alone and PlayCurrent is still called, so what happens is then up to the host.
void CPlaylistDlg::PlayCurrentEntry()
{
    if (!m_host)
        return;
    const int current = m_model.GetCurrent();
    if (current >= 0)
        m_host->SetCurrentPath(m_model.GetEntryText(current));
    m_host->PlayCurrent();
}

bool CPlaylistDlg::AddDroppedPaths(const std::vector<std::string> &paths)
{
    // Turns the paths into playlist entries first, so a drop that yields none changes nothing and
    // returns false. AddFolderEntries comes through here as well, with the folder as its only
    // path.
    const std::vector<std::string> entries = EntriesFromDroppedPaths(paths);
    if (entries.empty())
        return false;
    for (const std::string &entry : entries)
        m_model.AddEntry(entry);
    SaveListFileOrSay();
    return true;
}

// Gives the local files of a drop as raw path bytes, in the order of the URLs; null data, data
// without URLs and URLs that are not local give nothing. A path written as /a%20b%E9 becomes /a b
// followed by the single byte E9, which a conversion through QString could not keep.
std::vector<std::string> CPlaylistDlg::DroppedPaths(const QMimeData *mime)
{
    std::vector<std::string> paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl &url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        // The URL's own percent-encoded bytes, so names that are not valid
        // in the locale's encoding arrive as they are on disk.
        const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (!bytes.isEmpty())
            paths.push_back(bytes.toStdString());
    }
    return paths;
}

void CPlaylistDlg::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt sends the drop only to a widget that accepted the drag, so accepting just those with a
    // local file keeps other drags out.
    if (!DroppedPaths(event->mimeData()).empty())
        event->acceptProposedAction();
}

void CPlaylistDlg::dropEvent(QDropEvent *event)
{
    const std::vector<std::string> paths = DroppedPaths(event->mimeData());
    if (paths.empty())
        return;
    event->acceptProposedAction();
    AddDroppedPaths(paths);
}

bool CPlaylistDlg::AddFolder()
{
    PrepareFileDialogs();
    const std::optional<std::string> folder = m_dialogs.ChooseFolder({"Add Folder", "", "", "", "", false});
    if (!folder)
        return false;
    return AddFolderEntries(*folder);
}

// The work runs on the window's thread, so the wait cursor stands for its length. Override cursors
// form a stack, hence the one restore for the one set, before returning.
bool CPlaylistDlg::AddFolderEntries(const std::string &folder)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool added = AddDroppedPaths({folder});
    QApplication::restoreOverrideCursor();
    return added;
}

// Gives an entry's title text as UTF-8 for the jump window, or an empty string while the list
// shows paths. An entry not yet described gives its placeholder, and text that is not valid UTF-8
// goes through DisplayText.
std::string CPlaylistDlg::ShownText(int index) const
{
    if (!m_list->ShowsTitles())
        return {};
    const std::string_view path = m_model.GetEntryView(index);
    if (const SEntryLine *line = m_descriptions->Line(path))
        return IsValidUtf8(line->text) ? line->text : DisplayText(line->text).toStdString();
    const std::string placeholder = CEntryDescriptions::Placeholder(path);
    return IsValidUtf8(placeholder) ? placeholder : DisplayText(placeholder).toStdString();
}

void CPlaylistDlg::JumpToTrack()
{
    // Made on first use and kept for later calls. Its callbacks capture this window, so it must
    // not outlive it; m_jump owns it for that reason.
    if (!m_jump) {
        m_jump = std::make_unique<CJumpDlg>(
            m_model, [this](int index) { return ShownText(index); },
            [this](int index) { return m_list->EntryText(index); }, [this](int index) { PlayEntry(index); }, this);
    }
    m_jump->Open();
}

void CPlaylistDlg::PlayEntry(int index)
{
    if (index < 0 || index >= m_model.GetCount())
        return;
    // Clears the old selection so that the row ends up as the only one selected. PlayCurrentEntry
    // reads the model's current entry, so selecting the row has to come before it.
    m_model.UnselectAll();
    m_model.SetSelected(index, true);
    m_list->EnsureVisible(index);
    PlayCurrentEntry();
}

// Returns true only if the list was reordered and the list file write was tried. Fewer than two
// rows to sort, a cancelled wait or an order the model does not take give false, with the order
// unchanged.
bool CPlaylistDlg::Sort(ESortKey key, bool selectionOnly)
{
    if (m_model.GetCount() < 2 || (selectionOnly && m_model.GetSelectedCount() < 2))
        return false;
    if (SortNeedsTags(key)) {
        // Collects only the entries that take part in the sort and have no description yet, so
        // tags already known are not waited for.
        std::vector<std::string_view> unknown;
        for (int i = 0; i < m_model.GetCount(); ++i)
            if ((!selectionOnly || m_model.IsSelected(i)) && !m_descriptions->Line(m_model.GetEntryView(i)))
                unknown.push_back(m_model.GetEntryView(i));
        m_descriptions->WantAll(unknown);
        CEntryDescriptions &descriptions = *m_descriptions;
        if (!WaitWithProgress(this, tr("Reading the tags to sort by..."), unknown.size(),
                              [&descriptions, &unknown] { return descriptions.Unknown(unknown); }))
            return false;
    }
    const std::vector<int> order = SortedOrder(
        m_model, key, selectionOnly, [this](std::string_view path) { return m_descriptions->Line(path); }, m_random);
    // Read before Reorder, as the list follows the model and its mark may change with the rows.
    const int playing = m_list->Playing();
    int playingAfter = -1;
    for (size_t i = 0; i < order.size() && playing >= 0; ++i)
        if (order[i] == playing)
            playingAfter = static_cast<int>(i);
    if (!m_model.Reorder(order))
        return false;
    // Not by its path: a path listed twice would hand the mark to the wrong one.
    if (playing >= 0)
        m_list->SetPlaying(playingAfter);
    m_list->EnsureVisible(m_model.GetCurrent());
    SaveListFileOrSay();
    return true;
}

// Removes the entries whose files the check did not find available. Returns the number removed, 0
// if there were none, or -1 if the user cancelled.
int CPlaylistDlg::RemoveUnavailable()
{
    const std::span<const std::string_view> entries = m_model.GetEntries();
    std::shared_ptr<CEntryChecks> checks =
        CheckFiles(this, tr("Looking for the files..."), std::vector<std::string>(entries.begin(), entries.end()));
    if (!checks)
        return -1;
    // By path, as the list may have changed during the wait.
    std::unordered_set<std::string_view> dead;
    // The set holds views into the strings of checks, which must therefore live until the flags
    // below are filled. An entry added during the wait is not in the set, unless its path is that
    // of a dead one, and so it stays.
    for (size_t i = 0; i < checks->Count(); ++i)
        if (!checks->Results()[i].m_available)
            dead.insert(checks->Paths()[i]);
    // Sized by the count after the wait, as DeleteRows takes one flag for each present row.
    std::vector<char> remove(static_cast<size_t>(m_model.GetCount()), 0);
    for (int i = 0; i < m_model.GetCount(); ++i)
        remove[static_cast<size_t>(i)] = dead.contains(m_model.GetEntryView(i)) ? 1 : 0;
    const int removed = m_model.DeleteRows(remove);
    if (removed > 0)
        SaveListFileOrSay();
    return removed;
}

// Removes entries that lead to a file already listed, comparing the canonical paths found by the
// check, so two spellings of one file count as duplicates. Returns the number removed, or -1 if
// the user cancelled.
int CPlaylistDlg::RemoveDuplicates()
{
    const std::span<const std::string_view> entries = m_model.GetEntries();
    std::shared_ptr<CEntryChecks> checks =
        CheckFiles(this, tr("Looking for the files..."), std::vector<std::string>(entries.begin(), entries.end()));
    if (!checks)
        return -1;
    std::unordered_map<std::string_view, std::string_view> canonical;
    for (size_t i = 0; i < checks->Count(); ++i)
        canonical.emplace(checks->Paths()[i], checks->Results()[i].m_canonical);
    // A path that was not checked, such as one added during the wait, stands for itself.
    const auto fileOf = [&canonical](std::string_view path) {
        const auto it = canonical.find(path);
        return it == canonical.end() ? path : it->second;
    };
    // The first entry of each file stays, unless a later one plays.
    const int count = m_model.GetCount();
    const int playing = m_list->Playing();
    std::unordered_map<std::string_view, int> kept;
    // Entered first, so the playing row holds its file's place and the loop below cannot give it
    // to an earlier row. With A, B, A, C, A and the last A playing, rows 0 and 2 go and row 4
    // stays.
    if (playing >= 0 && playing < count)
        kept.emplace(fileOf(m_model.GetEntryView(playing)), playing);
    std::vector<char> remove(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
        // emplace leaves an existing entry alone and returns it. A row is removed only if its file
        // was there already under another row, which spares the playing row when the loop reaches
        // it.
        const auto [it, first] = kept.emplace(fileOf(m_model.GetEntryView(i)), i);
        remove[static_cast<size_t>(i)] = !first && it->second != i ? 1 : 0;
    }
    // The playing row moves up by the number of removed rows above it: in the example above, 4
    // less 2 gives row 2 of B, C, A.
    int playingAfter = playing;
    for (int i = 0; i < playing && playing < count; ++i)
        playingAfter -= remove[static_cast<size_t>(i)];
    const int removed = m_model.DeleteRows(remove);
    if (removed > 0) {
        // Set by row after the delete, and only if there was a valid playing row before it;
        // otherwise the mark is left as the list has it.
        if (playing >= 0 && playing < count)
            m_list->SetPlaying(playingAfter);
        SaveListFileOrSay();
    }
    return removed;
}
