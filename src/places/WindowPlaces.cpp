#include "places/WindowPlaces.h"

#include "places/WindowPlace.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace
{
constexpr int kWriteDelayMs = 500;
// How long a window that shows may take to get its frame: 100 checks 100 ms
// apart, for a window manager on a busy machine. Moves meanwhile are saved
// as ever; only a frame put around the window where the frame should be is
// corrected.
constexpr int kSettleChecks = 100;
constexpr int kSettlePeriodMs = 100;
// How often a framed window is put back where it was meant to be before its place is left to the window manager.
constexpr int kCorrections = 3;

// The frame's margins as the window system has them now. QWidget's own frame geometry is only brought up to
// date by a move: a window manager that frames a window where it stands leaves it stale.
QMargins FrameMargins(const QWidget &window)
{
    const QWindow *handle = window.windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

bool Framed(const QWidget &window)
{
    return !FrameMargins(window).isNull();
}

// The frame's top-left corner, by the margins known now (the window's own where it has no frame).
QPoint FramePosition(const QWidget &window)
{
    const QMargins margins = FrameMargins(window);
    return window.geometry().topLeft() - QPoint(margins.left(), margins.top());
}

// Puts the frame's top-left corner at place. Where the margins are known, the window itself goes inside
// them, which holds whatever QWidget believes its frame to be.
void MoveFrameTo(QWidget &window, QPoint place)
{
    const QMargins margins = FrameMargins(window);
    if (window.windowHandle() != nullptr && !margins.isNull())
        window.windowHandle()->setPosition(place + QPoint(margins.left(), margins.top()));
    else
        window.move(place);
}

// Framed, with the frame where it was meant to be: nothing is left to settle.
bool SettledInPlace(const QWidget &window, QPoint placed)
{
    return Framed(window) && FramePosition(window) == placed;
}

QString PlaceKey(const QString &key)
{
    return QStringLiteral("places/") + key;
}

QString SizeKey(const QString &key)
{
    return QStringLiteral("sizes/") + key;
}

bool Resizable(const QWidget &window)
{
    return window.minimumSize() != window.maximumSize();
}
} // namespace

CWindowPlaces::CWindowPlaces(const QString &settingsPath, QObject *parent)
    : QObject(parent), m_settings(settingsPath, QSettings::IniFormat)
{
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(kWriteDelayMs);
    connect(&m_writeTimer, &QTimer::timeout, this, [this] { m_settings.sync(); });
    m_settleTimer.setInterval(kSettlePeriodMs);
    connect(&m_settleTimer, &QTimer::timeout, this, [this] { Settle(); });
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::screenRemoved, this, [this] { FitAll(); });
        for (QScreen *screen : QGuiApplication::screens())
            connect(screen, &QScreen::availableGeometryChanged, this, [this] { FitAll(); });
        connect(app, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
            connect(screen, &QScreen::availableGeometryChanged, this, [this] { FitAll(); });
        });
    }
}

CWindowPlaces::~CWindowPlaces()
{
    m_settings.sync();
}

QList<QRect> CWindowPlaces::AvailableAreas()
{
    QList<QRect> areas;
    QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        areas.append(primary->availableGeometry());
    for (QScreen *screen : QGuiApplication::screens())
        if (screen != primary)
            areas.append(screen->availableGeometry());
    return areas;
}

void CWindowPlaces::Manage(QWidget &window, const QString &key, QPoint firstRun, const QWidget *clearOf)
{
    // A Wayland compositor places windows itself, and a window does not learn where.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    const QVariant saved = m_settings.value(PlaceKey(key));
    const bool remembered = saved.canConvert<QPoint>() && saved.isValid();
    const QPoint wanted = remembered ? saved.toPoint() : firstRun;
    const QSize size = m_settings.value(SizeKey(key)).toSize();
    if (Resizable(window) && size.isValid()) {
        // No larger than the largest screen's room, no smaller than the window allows.
        QSize room;
        for (const QRect &area : AvailableAreas())
            room = room.expandedTo(area.size());
        window.resize(size.boundedTo(room.isValid() ? room : size).expandedTo(window.minimumSizeHint()));
    }
    m_windows.push_back({&window, key, {}, remembered ? nullptr : clearOf});
    window.installEventFilter(this);
    Fit(m_windows.back(), wanted);
}

void CWindowPlaces::Fit(SWindow &entry, QPoint wanted, bool byMargins)
{
    QWidget *window = entry.m_window;
    if (!window)
        return;
    const QRect frame(wanted, window->size().grownBy(FrameMargins(*window)));
    if (const QWidget *other = entry.m_clearOf)
        entry.m_placed = PlaceClearOf(frame, QRect(other->pos(), other->frameGeometry().size()), AvailableAreas());
    else
        entry.m_placed = FitOnScreen(frame, AvailableAreas());
    if (byMargins && FramePosition(*window) != entry.m_placed)
        MoveFrameTo(*window, entry.m_placed);
    else if (!byMargins && window->pos() != entry.m_placed)
        window->move(entry.m_placed);
}

// A window is placed before it maps, when its frame is not known yet. An X11
// window manager may then put the window itself, not its frame, at the place
// (the title bar would lie above it), and on the way report passing places
// (the window at 0,0 inside its new frame). So while a window settles, its
// moves are not taken for the user's; once the frame is there, the frame goes
// where the window was meant to be, pulled onto the screen as a whole.
void CWindowPlaces::Settle()
{
    bool settling = false;
    for (SWindow &entry : m_windows) {
        if (entry.m_settleChecks == 0)
            continue;
        QWidget *window = entry.m_window;
        if (!window) {
            entry.m_settleChecks = 0;
            continue;
        }
        if (!Framed(*window)) {
            settling = --entry.m_settleChecks > 0 || settling;
            continue;
        }
        if (FramePosition(*window) != entry.m_placed && entry.m_corrections < kCorrections) {
            ++entry.m_corrections;
            Fit(entry, entry.m_placed, true); // the whole frame on the screen, now that its size is known
            settling = true;            // looked at again: a window manager may still be framing it
            continue;
        }
        entry.m_settleChecks = 0;
    }
    if (!settling)
        m_settleTimer.stop();
}

void CWindowPlaces::FitAll()
{
    for (SWindow &entry : m_windows)
        if (entry.m_window && entry.m_window->isVisible() && entry.m_settleChecks == 0)
            Fit(entry, entry.m_window->pos());
}

bool CWindowPlaces::eventFilter(QObject *watched, QEvent *event)
{
    for (SWindow &entry : m_windows) {
        if (entry.m_window != watched)
            continue;
        if (event->type() == QEvent::Show) {
            Fit(entry, entry.m_window->pos());
            entry.m_clearOf = nullptr;
            entry.m_corrections = 0;
            if (!SettledInPlace(*entry.m_window, entry.m_placed)) {
                entry.m_settleChecks = kSettleChecks;
                m_settleTimer.start();
            }
        } else if (event->type() == QEvent::Move && entry.m_settleChecks > 0 &&
                   SettledInPlace(*entry.m_window, entry.m_placed)) {
            entry.m_settleChecks = 0;
        } else if (event->type() == QEvent::Resize && entry.m_window->isVisible() && Resizable(*entry.m_window)) {
            m_settings.setValue(SizeKey(entry.m_key), entry.m_window->size());
            m_writeTimer.start();
        } else if (event->type() == QEvent::Move && entry.m_window->isVisible() &&
                   !(entry.m_settleChecks > 0 && Framed(*entry.m_window)) &&
                   FramePosition(*entry.m_window) != entry.m_placed) {
            // Framed while settling, the moves are the window manager's (see Settle); unframed, there is none.
            entry.m_placed = FramePosition(*entry.m_window);
            m_settings.setValue(PlaceKey(entry.m_key), entry.m_placed);
            m_writeTimer.start();
        }
    }
    return QObject::eventFilter(watched, event);
}
