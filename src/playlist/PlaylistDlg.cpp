#include "playlist/PlaylistDlg.h"

#include "app/PlayerDlg.h"
#include "platform/res/DialogTemplate.h"
#include "playlist/PlaylistListModel.h"

#include <QApplication>
#include <QGuiApplication>
#include <QListView>

namespace {
// Window and list sizes in dialog units.
constexpr int kWidth = 182, kHeight = 171;
constexpr int kListX = 7, kListY = 7, kListWidth = 168, kListHeight = 128;
constexpr int kEntryHeight = 16;
} // namespace

CPlaylistDlg::CPlaylistDlg(QWidget *parent, IFileDialogs &dialogs, std::string listFilePath)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_store(m_model, dialogs, std::move(listFilePath)), m_listModel(std::make_unique<CPlaylistListModel>(m_model))
{
    setWindowTitle(kInitialCaption);
    setFixedSize(kWidth * kDialogUnitPixels, kHeight * kDialogUnitPixels);
    m_view = new QListView(this);
    m_view->setGeometry(kListX * kDialogUnitPixels, kListY * kDialogUnitPixels, kListWidth * kDialogUnitPixels,
                        kListHeight * kDialogUnitPixels);
    m_view->setModel(m_listModel.get());
    m_view->setSelectionMode(QAbstractItemView::NoSelection); // the playlist model keeps the selection
    m_view->setUniformItemSizes(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setStyleSheet(QStringLiteral("QListView::item { height: %1px; }").arg(kEntryHeight));
    connect(m_view, &QListView::pressed, this, [this](const QModelIndex &index) { OnPressed(index.row()); });
    connect(m_view, &QListView::doubleClicked, this, [this](const QModelIndex &) { PlayCurrentEntry(); });
}

CPlaylistDlg::~CPlaylistDlg()
{
    m_view->setModel(nullptr);
}

void CPlaylistDlg::OnInitDialog()
{
    m_store.LoadListFile();
}

void CPlaylistDlg::RedrawList()
{
    m_view->viewport()->update();
}

// Extended selection: a click selects only its entry, Ctrl flips one entry,
// Shift selects the range from the current entry.
void CPlaylistDlg::OnPressed(int row)
{
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    if (modifiers & Qt::ControlModifier) {
        m_model.SetSelected(row, !m_model.IsSelected(row));
        m_model.SetCurrent(row);
    } else if ((modifiers & Qt::ShiftModifier) && m_model.GetCurrent() >= 0) {
        const int anchor = m_model.GetCurrent();
        m_model.UnselectAll();
        for (int i = std::min(anchor, row); i <= std::max(anchor, row); ++i)
            m_model.SetSelected(i, true);
        m_model.SetCurrent(row);
    } else {
        m_model.UnselectAll();
        m_model.SetSelected(row, true);
    }
}

void CPlaylistDlg::PlayCurrentEntry()
{
    CPlayerDlg *player = FindPlayerWindow(this);
    if (!player)
        return;
    const int current = m_model.GetCurrent();
    if (current >= 0)
        player->m_currentPath = m_model.GetEntryText(current);
    player->PlayCurrent();
}

void CPlaylistDlg::reject()
{
    if (CPlayerDlg *player = FindPlayerWindow(this))
        player->m_playlistShown = 0;
    QDialog::reject();
}

CPlayerDlg *CPlaylistDlg::FindPlayerWindow(const QWidget *from)
{
    // Our own player first, where several players share the process (tests).
    if (auto *own = qobject_cast<CPlayerDlg *>(from->parentWidget()))
        if (own->windowTitle() == QLatin1String(CPlayerDlg::kTitle))
            return own;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->windowTitle() == QLatin1String(CPlayerDlg::kTitle))
            if (auto *player = qobject_cast<CPlayerDlg *>(widget))
                return player;
    return nullptr;
}
