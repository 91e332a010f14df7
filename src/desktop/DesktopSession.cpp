#include "desktop/DesktopSession.h"

#include "app/PlayerDlg.h"
#include "desktop/MprisService.h"
#include "desktop/PlayableEntries.h"
#include "playlist/PlaylistDlg.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

namespace
{
const QString kServiceName = QString::fromLatin1(CMprisService::kServiceName);

bool Retryable(const QDBusMessage &reply)
{
    // The name's owner has not registered its objects yet, or is between owners.
    const QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
           name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
           name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
           name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

// The call's own time ran out: the player holds the name and is silent.
bool NoAnswer(const QDBusMessage &reply)
{
    const QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
           name == QLatin1String("org.freedesktop.DBus.Error.Timeout") ||
           name == QLatin1String("org.freedesktop.DBus.Error.TimedOut");
}

bool NameHasOwner(QDBusConnection &bus)
{
    const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(kServiceName);
    return !owned.isValid() || owned.value(); // in doubt, someone holds it
}

// Why this start runs a player of its own.
void SayWhyAlone(const SHandOver &handOver)
{
    if (handOver.m_outcome == SHandOver::EOutcome::Refused)
        std::fprintf(stderr, "kestrofon: the running player refused the files (%s); starting a player of its own\n",
                     handOver.m_error.c_str());
    else if (handOver.m_outcome == SHandOver::EOutcome::Gone)
        std::fprintf(stderr, "kestrofon: the running player went while the files were handed to it; starting a "
                             "player of its own\n");
    else
        std::fprintf(stderr,
                     "kestrofon: the running player did not answer within %d seconds; starting a player of its "
                     "own\n",
                     CDesktopSession::kHandOverTimeoutMs / 1000);
}
} // namespace

namespace
{
constexpr int kActivationTimeoutMs = 1000;

// The desktop gave this start a token to raise a window with; the player that
// took the files raises its own with it. Best effort: an older player lacks the call.
void PassActivation(QDBusConnection &bus)
{
    QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (token.isEmpty())
        token = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    if (token.isEmpty())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kServiceName, QString::fromLatin1(CMprisService::kHandOverPath),
                                                       QString::fromLatin1(CMprisService::kHandOverInterface),
                                                       QStringLiteral("Activate"));
    call << token;
    bus.call(call, QDBus::Block, kActivationTimeoutMs);
}
} // namespace

SHandOver HandOverEntries(QDBusConnection bus, const std::vector<std::string> &entries, bool play, int timeoutMs,
                          int *refused)
{
    // Looked at here, in the process that hands them over: the running player's window waits for no file.
    const SPlayableEntries sorted = SortPlayable(entries);
    for (const SRefusedEntry &r : sorted.m_refused)
        std::fprintf(stderr, "kestrofon: %s: %s; not handed to the running player\n", r.m_entry.c_str(),
                     r.m_reason.c_str());
    if (refused != nullptr)
        *refused = static_cast<int>(sorted.m_refused.size());
    if (!entries.empty() && sorted.m_playable.empty())
        return {SHandOver::EOutcome::Taken, {}}; // nothing to hand over: what plays there goes on
    qDBusRegisterMetaType<QByteArrayList>();
    QByteArrayList paths;
    for (const std::string &entry : sorted.m_playable)
        paths << QByteArray(entry.data(), static_cast<qsizetype>(entry.size()));
    QDBusMessage call =
        QDBusMessage::createMethodCall(kServiceName, QString::fromLatin1(CMprisService::kHandOverPath),
                                       QString::fromLatin1(CMprisService::kHandOverInterface), QStringLiteral("Open"));
    call << QVariant::fromValue(paths) << play;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return {SHandOver::EOutcome::NoAnswer, {}};
        const QDBusMessage reply = bus.call(call, QDBus::Block, static_cast<int>(left));
        if (reply.type() == QDBusMessage::ReplyMessage) {
            PassActivation(bus);
            return {SHandOver::EOutcome::Taken, {}};
        }
        if (NoAnswer(reply))
            return {SHandOver::EOutcome::NoAnswer, {}};
        if (!Retryable(reply))
            return {SHandOver::EOutcome::Refused, (reply.errorName() + QStringLiteral(": ") + reply.errorMessage())
                                                      .toLocal8Bit()
                                                      .toStdString()};
        // The player went while the files were on their way: nobody is left to take them.
        if ((reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
             reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) &&
            !NameHasOwner(bus))
            return {SHandOver::EOutcome::Gone, {}};
        QThread::msleep(20);
    }
}

CDesktopSession::EStart CDesktopSession::HandOverFirst(const std::vector<std::string> &entries, bool play,
                                                       int *refused)
{
    const QString name = QStringLiteral("kestrofon-hand-over");
    EStart result = EStart::First;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        if (!bus.isConnected())
            result = EStart::NoBus;
        else if (bus.interface()->isServiceRegistered(kServiceName).value()) {
            const SHandOver handOver = HandOverEntries(bus, entries, play, kHandOverTimeoutMs, refused);
            if (handOver.Taken())
                result = EStart::HandedOn;
            else if (handOver.m_outcome != SHandOver::EOutcome::Gone) {
                SayWhyAlone(handOver);
                result = EStart::Alone;
            }
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return result;
}

CDesktopSession::CDesktopSession() = default;
CDesktopSession::~CDesktopSession() = default;

CDesktopSession::EStart CDesktopSession::Start(const std::vector<std::string> &entries, bool play, EStart early,
                                               int *refused)
{
    // A bus found missing a moment ago is not looked for again: without an address, each look may start
    // a search that forks the process.
    if (early == EStart::NoBus || !QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "kestrofon: no D-Bus session bus; media keys and MPRIS clients cannot reach the "
                             "player\n");
        return EStart::NoBus;
    }
    m_connected = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface *busInterface = bus.interface();
    if (early != EStart::Alone) {
        // A player that goes while the files are on their way leaves the name free: claimed again, a few times.
        SHandOver handOver;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto claim = busInterface->registerService(kServiceName, QDBusConnectionInterface::DontQueueService,
                                                             QDBusConnectionInterface::DontAllowReplacement);
            if (claim.isValid() && claim.value() == QDBusConnectionInterface::ServiceRegistered)
                return EStart::First;
            handOver = HandOverEntries(bus, entries, play, kHandOverTimeoutMs, refused);
            if (handOver.Taken())
                return EStart::HandedOn;
            if (handOver.m_outcome != SHandOver::EOutcome::Gone)
                break;
        }
        SayWhyAlone(handOver);
    }
    // In the queue for the player's name: the bus hands it over when the player that has it goes. The other
    // player may have gone already since it was found silent.
    const auto queued = busInterface->registerService(kServiceName, QDBusConnectionInterface::QueueService,
                                                      QDBusConnectionInterface::DontAllowReplacement);
    if (queued.isValid() && queued.value() == QDBusConnectionInterface::ServiceRegistered) {
        std::fprintf(stderr, "kestrofon: the other player has gone; this one takes its place\n");
        return EStart::First;
    }
    // The desktop's convention for a second instance of a player.
    m_instanceName = QStringLiteral("%1.instance%2").arg(kServiceName).arg(QCoreApplication::applicationPid());
    busInterface->registerService(m_instanceName, QDBusConnectionInterface::DontQueueService,
                                  QDBusConnectionInterface::DontAllowReplacement);
    WatchForTheName();
    return EStart::Alone;
}

void CDesktopSession::WatchForTheName()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    m_watcher = std::make_unique<QDBusServiceWatcher>(kServiceName, bus, QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(m_watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, m_watcher.get(),
                     [this](const QString &, const QString &, const QString &newOwner) {
                         QDBusConnection bus = QDBusConnection::sessionBus();
                         if (newOwner == bus.baseService()) {
                             TakeTheName();
                             return;
                         }
                         // Free, and not handed to this process (its place in the queue was lost, say): claimed
                         // directly. Another start may be quicker; then this one goes on watching.
                         if (newOwner.isEmpty()) {
                             const auto claim = bus.interface()->registerService(
                                 kServiceName, QDBusConnectionInterface::DontQueueService,
                                 QDBusConnectionInterface::DontAllowReplacement);
                             if (claim.isValid() && claim.value() == QDBusConnectionInterface::ServiceRegistered)
                                 TakeTheName();
                         }
                     });
    // The name may have changed hands between the queueing and the watch.
    if (bus.interface()->serviceOwner(kServiceName).value() == bus.baseService())
        TakeTheName();
}

void CDesktopSession::TakeTheName()
{
    if (!m_watcher)
        return;
    m_watcher.release()->deleteLater(); // may be in its own signal here
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!m_instanceName.isEmpty())
        bus.interface()->unregisterService(m_instanceName);
    m_instanceName.clear();
    std::fprintf(stderr, "kestrofon: the other player has gone; this one takes its place\n");
    if (m_becameFirst)
        m_becameFirst();
}

std::unique_ptr<QObject> CDesktopSession::Attach(CPlayerDlg &player)
{
    if (!m_connected)
        return nullptr;
    auto service = std::make_unique<CMprisService>(player, QDBusConnection::sessionBus());
    if (!service->RegisterObjects())
        std::fprintf(stderr, "kestrofon: cannot serve MPRIS on the session bus\n");
    if (!m_becameFirst)
        m_becameFirst = [&player] {
            if (CPlaylistDlg *list = player.PlaylistWindow())
                list->TakeOverListFile();
        };
    return service;
}
