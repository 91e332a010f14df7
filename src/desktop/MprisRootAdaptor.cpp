/*
 * Copies the MIME types into Qt strings at each reading and hands Raise and Quit to the service,
 * which shows the window or powers the player off.
 */
#include "desktop/MprisRootAdaptor.h"

#include "desktop/MprisService.h"
#include "platform/media/AudioFileTypes.h"

CMprisRootAdaptor::CMprisRootAdaptor(QObject *object, CMprisService &service)
    : QDBusAbstractAdaptor(object), m_service(service)
{
}

QStringList CMprisRootAdaptor::SupportedMimeTypes() const
{
    QStringList types;
    for (const std::string &type : AudioMimeTypes())
        types << QString::fromStdString(type);
    return types;
}

void CMprisRootAdaptor::Raise()
{
    m_service.Raise();
}

void CMprisRootAdaptor::Quit()
{
    m_service.Quit();
}
