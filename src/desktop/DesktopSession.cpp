#include "desktop/DesktopSession.h"

#include "desktop/MprisService.h"
#include "desktop/PlayableEntries.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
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
           name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown");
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

bool HandOverEntries(QDBusConnection bus, const std::vector<std::string> &entries, bool play, int timeoutMs,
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
        return true; // nothing to hand over: what plays there goes on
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
            return false;
        const QDBusMessage reply = bus.call(call, QDBus::Block, static_cast<int>(left));
        if (reply.type() == QDBusMessage::ReplyMessage) {
            PassActivation(bus);
            return true;
        }
        if (!Retryable(reply))
            return false;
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
        else if (bus.interface()->isServiceRegistered(kServiceName).value())
            result =
                HandOverEntries(bus, entries, play, kHandOverTimeoutMs, refused) ? EStart::HandedOn : EStart::Alone;
    }
    QDBusConnection::disconnectFromBus(name);
    return result;
}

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
        const auto claim = busInterface->registerService(kServiceName, QDBusConnectionInterface::DontQueueService,
                                                         QDBusConnectionInterface::DontAllowReplacement);
        if (claim.isValid() && claim.value() == QDBusConnectionInterface::ServiceRegistered)
            return EStart::First;
        if (HandOverEntries(bus, entries, play, kHandOverTimeoutMs, refused))
            return EStart::HandedOn;
    }
    std::fprintf(stderr,
                 "kestrofon: the running player did not answer within %d seconds; starting a player of "
                 "its own\n",
                 kHandOverTimeoutMs / 1000);
    // The desktop's convention for a second instance of a player.
    busInterface->registerService(
        QStringLiteral("%1.instance%2").arg(kServiceName).arg(QCoreApplication::applicationPid()),
        QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    return EStart::Alone;
}

std::unique_ptr<QObject> CDesktopSession::Attach(CPlayerDlg &player)
{
    if (!m_connected)
        return nullptr;
    auto service = std::make_unique<CMprisService>(player, QDBusConnection::sessionBus());
    if (!service->RegisterObjects())
        std::fprintf(stderr, "kestrofon: cannot serve MPRIS on the session bus\n");
    return service;
}
