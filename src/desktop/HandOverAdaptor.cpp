/*
 * Passes the hand-over calls on to the service, each only after CDBusCallHolder::Admit has
 * accepted it; a refused call changes nothing.
 */
#include "desktop/HandOverAdaptor.h"

#include "desktop/MprisService.h"

CHandOverAdaptor::CHandOverAdaptor(QObject *object, CMprisService &service)
    : QDBusAbstractAdaptor(object), m_service(service)
{
}

void CHandOverAdaptor::Open(const QByteArrayList &Entries, bool Play)
{
    if (!CDBusCallHolder::Admit(this))
        return;
    std::vector<std::string> entries;
    entries.reserve(static_cast<std::size_t>(Entries.size()));
    // The size goes with the data, so the copy does not depend on a terminating zero.
    for (const QByteArray &entry : Entries)
        entries.emplace_back(entry.constData(), static_cast<std::size_t>(entry.size()));
    m_service.Open(entries, Play);
}

void CHandOverAdaptor::Activate(const QString &Token)
{
    if (CDBusCallHolder::Admit(this))
        m_service.Activate(Token);
}
