#include "desktop/MprisRootAdaptor.h"

#include "desktop/MprisService.h"

CMprisRootAdaptor::CMprisRootAdaptor(QObject *object, CMprisService &service)
    : QDBusAbstractAdaptor(object), m_service(service)
{
}

QStringList CMprisRootAdaptor::SupportedMimeTypes() const
{
    return {QStringLiteral("audio/mpeg"),    QStringLiteral("audio/x-mp3"),
            QStringLiteral("audio/mp3"),     QStringLiteral("audio/x-mpegurl"),
            QStringLiteral("audio/mpegurl"), QStringLiteral("application/vnd.apple.mpegurl")};
}

void CMprisRootAdaptor::Raise()
{
    m_service.Raise();
}

void CMprisRootAdaptor::Quit()
{
    m_service.Quit();
}
