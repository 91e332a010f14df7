#include "places/WindowPlaces.h"

#include "places/WindowPlace.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

namespace
{
constexpr int kWriteDelayMs = 500;

QString PlaceKey(const QString &key)
{
    return QStringLiteral("places/") + key;
}
} // namespace

CWindowPlaces::CWindowPlaces(const QString &settingsPath, QObject *parent)
    : QObject(parent), m_settings(settingsPath, QSettings::IniFormat)
{
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(kWriteDelayMs);
    connect(&m_writeTimer, &QTimer::timeout, this, [this] { m_settings.sync(); });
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
        } else if (event->type() == QEvent::Move && entry.m_window->isVisible() &&
                   entry.m_window->pos() != entry.m_placed) {
            entry.m_placed = entry.m_window->pos();
            m_settings.setValue(PlaceKey(entry.m_key), entry.m_placed);
            m_writeTimer.start();
        }
    }
    return QObject::eventFilter(watched, event);
}
