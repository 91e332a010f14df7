/*
 * Carries the bus calls of the player interface to the service and its answers back. The getters
 * and setters forward directly, while each slot asks Admit first and does nothing when refused.
 * Only SetLoopStatus and OpenUri refuse a call for its content; other requests that cannot be met,
 * such as a seek with no track open, are dropped silently by the service.
 */
#include "desktop/MprisPlayerAdaptor.h"

#include "desktop/MprisService.h"

#include <QDBusError>

CMprisPlayerAdaptor::CMprisPlayerAdaptor(QObject *object, CMprisService &service)
    : QDBusAbstractAdaptor(object), m_service(service)
{
}

QString CMprisPlayerAdaptor::PlaybackStatus() const
{
    return m_service.PlaybackStatus();
}
QString CMprisPlayerAdaptor::LoopStatus() const
{
    return m_service.LoopStatus();
}
// A status MPRIS does not name is refused; the mode stays.
void CMprisPlayerAdaptor::SetLoopStatus(const QString &status)
{
    // The service would ignore an unknown status without a word; checking here lets the caller be
    // told. The comparison is case-sensitive, so "track" is refused.
    if (status != QLatin1String("None") && status != QLatin1String("Track") && status != QLatin1String("Playlist")) {
        if (CDBusCallHolder *holder = CDBusCallHolder::Of(this))
            holder->Refuse(QStringLiteral("LoopStatus is None, Track or Playlist, not %1").arg(status.left(100)));
        return;
    }
    m_service.SetLoopStatus(status);
}
bool CMprisPlayerAdaptor::Shuffle() const
{
    return m_service.Shuffle();
}
void CMprisPlayerAdaptor::SetShuffle(bool on)
{
    m_service.SetShuffle(on);
}
QVariantMap CMprisPlayerAdaptor::Metadata() const
{
    return m_service.Metadata();
}
double CMprisPlayerAdaptor::Volume() const
{
    return m_service.Volume();
}
void CMprisPlayerAdaptor::SetVolume(double volume)
{
    // The service clamps the value, so 1.5 sets 1.0, and ignores one that is not finite.
    m_service.SetVolume(volume);
}
qlonglong CMprisPlayerAdaptor::Position() const
{
    // In microseconds: 2500 ms is reported as 2500000.
    return m_service.PositionUs();
}
bool CMprisPlayerAdaptor::CanGoNext() const
{
    return m_service.CanGoNext();
}
bool CMprisPlayerAdaptor::CanGoPrevious() const
{
    return m_service.CanGoPrevious();
}
bool CMprisPlayerAdaptor::CanPlay() const
{
    return m_service.CanPlay();
}
bool CMprisPlayerAdaptor::CanPause() const
{
    return m_service.CanPause();
}
bool CMprisPlayerAdaptor::CanSeek() const
{
    return m_service.CanSeek();
}

void CMprisPlayerAdaptor::Next()
{
    if (Admit())
        m_service.Next();
}
void CMprisPlayerAdaptor::Previous()
{
    if (Admit())
        m_service.Previous();
}
void CMprisPlayerAdaptor::Pause()
{
    if (Admit())
        m_service.Pause();
}
void CMprisPlayerAdaptor::PlayPause()
{
    if (Admit())
        m_service.PlayPause();
}
void CMprisPlayerAdaptor::Stop()
{
    if (Admit())
        m_service.Stop();
}
void CMprisPlayerAdaptor::Play()
{
    if (Admit())
        m_service.Play();
}
// Offset is relative, in microseconds, and may be negative: 10 s into a track, -15000000 goes to
// the start. A target past the end moves on to the next track.
void CMprisPlayerAdaptor::Seek(qlonglong Offset)
{
    if (Admit())
        m_service.Seek(Offset);
}

// Unlike Seek, a target past the end is ignored, as is a negative one or a TrackId that is no
// longer the current track's, so a late call cannot move the track that followed.
void CMprisPlayerAdaptor::SetPosition(const QDBusObjectPath &TrackId, qlonglong Position)
{
    if (Admit())
        m_service.SetPosition(TrackId, Position);
}

void CMprisPlayerAdaptor::OpenUri(const QString &Uri)
{
    // Asked before the service looks at the URI, because opening one reads the file system.
    if (!Admit())
        return;
    const QString problem = m_service.OpenUri(Uri);
    if (problem.isEmpty())
        return;
    if (CDBusCallHolder *holder = CDBusCallHolder::Of(this))
        holder->Refuse(problem);
}
