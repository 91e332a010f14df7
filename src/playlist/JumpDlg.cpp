/*
 * Ties a text box, a filter over folded entry texts and a list view together. Text changes run
 * through SetQuery to Refilter, which updates m_filter and then resets the row model that reads
 * its matches. Rows, matches and playlist entries are three steps: a row indexes the matches, and
 * a match is the entry's index in the playlist. Those indices hold only until the list changes, so
 * a visible window rebuilds the filter on such changes and a hidden one waits for Open.
 */
#include "playlist/JumpDlg.h"

#include "playlist/PlaylistModel.h"

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>

// The matches as rows of a list view; a row's text is made only when it shows.
class CJumpRows : public QAbstractListModel
{
  public:
    CJumpRows(const CJumpFilter &filter, CJumpDlg::RowText rowText) : m_filter(filter), m_rowText(std::move(rowText)) {}
    void Refresh()
    {
        // The matches live in the filter, which tells no view of changes; the reset makes the view
        // ask for the row count again and drops its current row.
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_filter.Matches().size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount({}))
            return {};
        const int entry = m_filter.Matches()[static_cast<size_t>(index.row())];
        // The row's text goes in last, so a "%1" within a title is not taken for a placeholder.
        // Entry 0 shows as "1. ".
        return QStringLiteral("%1. %2").arg(entry + 1).arg(m_rowText(entry));
    }

  private:
    // Held by reference: the dialog declares its filter before its rows, so the filter is built
    // first and destroyed last.
    const CJumpFilter &m_filter;
    CJumpDlg::RowText m_rowText;
};

CJumpDlg::CJumpDlg(CPlaylistModel &model, MatchText matchText, RowText rowText, Player player, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_model(model),
      m_matchText(std::move(matchText)), m_player(std::move(player)),
      m_rows(std::make_unique<CJumpRows>(m_filter, std::move(rowText)))
{
    setWindowTitle(tr(kCaption));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(tr("&Filter:"), this);
    m_box = new QLineEdit(this);
    m_box->setObjectName(QStringLiteral("jumpFilter"));
    m_box->setClearButtonEnabled(true);
    m_box->setPlaceholderText(tr("Words of the title, artist or path"));
    label->setBuddy(m_box);
    m_view = new QListView(this);
    m_view->setObjectName(QStringLiteral("jumpMatches"));
    m_view->setUniformItemSizes(true); // a row's height is not asked of 100,000 rows
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setModel(m_rows.get());
    layout->addWidget(label);
    layout->addWidget(m_box);
    layout->addWidget(m_view);
    resize(480, 360);
    m_box->installEventFilter(this);
    m_view->installEventFilter(this);
    connect(m_box, &QLineEdit::textChanged, this, [this](const QString &text) { SetQuery(text); });
    connect(m_view, &QListView::activated, this, [this] { PlayChosen(); });
    m_model.AddObserver(this);
}

CJumpDlg::~CJumpDlg()
{
    m_model.RemoveObserver(this);
}

void CJumpDlg::Rebuild()
{
    m_filter.Clear();
    const int count = m_model.GetCount();
    m_filter.Reserve(static_cast<size_t>(count), static_cast<size_t>(count) * 96);
    // Added in list order without gaps, so a match's number is the entry's index in the model.
    for (int i = 0; i < count; ++i)
        m_filter.Add(m_matchText(i), m_model.GetEntryView(i));
    Refilter();
}

void CJumpDlg::Open()
{
    // Changes made while the window was hidden were ignored, so the list is read before it shows.
    Rebuild();
    show();
    raise();
    activateWindow();
    m_box->setFocus();
    m_box->selectAll();
}

void CJumpDlg::SetQuery(const QString &text)
{
    // setText signals only a real change, so the second pass finds equal texts and filters; a call
    // with the text already in the box filters directly.
    if (m_box->text() != text) {
        m_box->setText(text); // comes back here through textChanged
        return;
    }
    Refilter();
}

void CJumpDlg::Refilter()
{
    m_filter.Filter(m_box->text().toStdString());
    m_rows->Refresh();
    // The reset left no current row; choosing the first lets Enter play the best-placed match at
    // once.
    if (m_rows->rowCount({}) > 0)
        m_view->setCurrentIndex(m_rows->index(0));
}

int CJumpDlg::ChosenEntry() const
{
    const std::vector<int> &matches = m_filter.Matches();
    if (matches.empty())
        return -1;
    // The clamp keeps the row within the matches: row 7 of 3 matches gives the one at 2.
    const int row = m_view->currentIndex().isValid() ? m_view->currentIndex().row() : 0;
    return matches[static_cast<size_t>(std::clamp(row, 0, static_cast<int>(matches.size()) - 1))];
}

bool CJumpDlg::PlayChosen()
{
    // Read before the window closes and the player runs, as either may change the list or the row.
    // With the window hidden, list changes the player causes start no rebuild.
    const int entry = ChosenEntry();
    if (entry < 0)
        return false;
    accept();
    if (m_player)
        m_player(entry);
    return true;
}

bool CJumpDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        PlayChosen();
        // Swallowed, so the list does not also send activated for the same key and play the entry
        // twice.
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (watched == m_box) {
            // The box keeps the focus; the list moves.
            QKeyEvent copy(key->type(), key->key(), key->modifiers());
            // The copy passes through this filter again with m_view as the watched object, so it
            // falls to the break below and reaches the list.
            QCoreApplication::sendEvent(m_view, &copy);
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// Indices change with the list: read it again while the window shows.
void CJumpDlg::OnPlaylistChanged(const PlaylistChange &change)
{
    // A selection change moves no entry, so the indices stay good.
    if (change.kind == PlaylistChange::Kind::Selection || !isVisible())
        return;
    Rebuild();
}
