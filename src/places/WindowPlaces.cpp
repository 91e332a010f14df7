#include "places/WindowPlaces.h"

#include "places/WindowPlace.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

namespace
{
constexpr int kWriteDelayMs = 500;
// How long a window that shows may take to get its frame: 100 checks 100 ms
// apart, for a window manager on a busy machine. Moves meanwhile are saved
// as ever; only a frame put around the window where the frame should be is
// corrected.
constexpr int kSettleChecks = 100;
constexpr int kSettlePeriodMs = 100;

bool Framed(const QWidget &window)
{
    return window.frameGeometry().size() != window.size();
}

// Framed with the window itself, not its frame, at the place meant for the frame.
bool FramedInside(const QWidget &window, QPoint place)
{
    return Framed(window) && window.geometry().topLeft() == place && window.pos() != place;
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

void CWindowPlaces::Fit(SWindow &entry, QPoint wanted)
{
    QWidget *window = entry.m_window;
    if (!window)
        return;
    const QRect frame(wanted, window->frameGeometry().size());
    if (const QWidget *other = entry.m_clearOf)
        entry.m_placed = PlaceClearOf(frame, QRect(other->pos(), other->frameGeometry().size()), AvailableAreas());
    else
        entry.m_placed = FitOnScreen(frame, AvailableAreas());
    if (window->pos() != entry.m_placed)
        window->move(entry.m_placed);
}

// A window is placed before it maps, when its frame is not known yet, and an
// X11 window manager may then put the window itself, not its frame, at the
// place: the title bar would lie above it. Once the frame is there, the frame
// goes where the window was meant to be, pulled onto the screen as a whole.
void CWindowPlaces::Settle()
{
    bool settling = false;
    for (SWindow &entry : m_windows) {
        if (entry.m_settleChecks == 0)
            continue;
        QWidget *window = entry.m_window;
        const bool framed = window && Framed(*window);
        if (!window || framed || --entry.m_settleChecks == 0) {
            entry.m_settleChecks = 0;
            if (framed && FramedInside(*window, entry.m_placed))
                Fit(entry, entry.m_placed); // the whole frame on the screen, now that its size is known
            continue;
        }
        settling = true;
    }
    if (!settling)
        m_settleTimer.stop();
}

void CWindowPlaces::FitAll()
{
    for (SWindow &entry : m_windows)
        if (entry.m_window && entry.m_window->isVisible())
            Fit(entry, entry.m_window->pos());
}

bool CWindowPlaces::eventFilter(QObject *watched, QEvent *event)
{
    for (SWindow &entry : m_windows) {
        if (entry.m_window != watched)
            continue;
        if (event->type() == QEvent::Show) {
            // The frame is known once the window shows: fit it whole.
            Fit(entry, entry.m_window->pos());
            entry.m_clearOf = nullptr;
            entry.m_settleChecks = kSettleChecks;
            m_settleTimer.start();
        } else if (event->type() == QEvent::Move && entry.m_settleChecks > 0 &&
                   FramedInside(*entry.m_window, entry.m_placed)) {
            entry.m_settleChecks = 0;
            Fit(entry, entry.m_placed);
        } else if (event->type() == QEvent::Resize && entry.m_window->isVisible() && Resizable(*entry.m_window)) {
            m_settings.setValue(SizeKey(entry.m_key), entry.m_window->size());
            m_writeTimer.start();
        } else if (event->type() == QEvent::Move && entry.m_window->isVisible() &&
                   entry.m_window->pos() != entry.m_placed) {
            entry.m_placed = entry.m_window->pos();
            m_settings.setValue(PlaceKey(entry.m_key), entry.m_placed);
            m_writeTimer.start();
        }
    }
    return QObject::eventFilter(watched, event);
}
