#include "desktop/MprisService.h"

#include "app/PlayerDlg.h"
#include "desktop/CoverArt.h"
#include "desktop/DBusPropertiesAdaptor.h"
#include "desktop/FileExpansion.h"
#include "desktop/HandOverAdaptor.h"
#include "desktop/MprisPlayerAdaptor.h"
#include "desktop/MprisRootAdaptor.h"
#include "desktop/OpenFiles.h"
#include "desktop/PlayableEntries.h"
#include "playlist/PlaylistDlg.h"
#include "playlist/PlaylistModel.h"
#include "trackinfo/TagTitle.h"
#include "trackinfo/TrackDescription.h"
#include "volume/MasterVolume.h"
#include "widgets/DisplayText.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QGuiApplication>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <sys/stat.h>

namespace
{
constexpr double kMicroseconds = 1e6;
constexpr qsizetype kMaxUriLength = 3 * PATH_MAX + 32;
} // namespace

CMprisService::CMprisService(CPlayerDlg &player, QDBusConnection bus)
    : m_player(player), m_bus(std::move(bus)), m_root(std::make_unique<CDBusCallHolder>()),
      m_handOver(std::make_unique<CDBusCallHolder>())
{
    qDBusRegisterMetaType<QByteArrayList>();
    new CMprisRootAdaptor(m_root.get(), *this);
    m_playerAdaptor = new CMprisPlayerAdaptor(m_root.get(), *this);
    new CDBusPropertiesAdaptor(m_root.get());
    new CHandOverAdaptor(m_handOver.get(), *this);

    // The window waits for no mixer: a client's first reading or setting of the volume waits for its answer
    // instead, should it not have come yet.
    m_volume = std::make_unique<CMasterVolume>(*player.Platform().m_mixer, CMasterVolume::EFirstAnswer::DoNotWait);
    m_volume->SetChangeHandler([this](std::uint32_t, std::uint32_t) { m_announce.start(); }, 0);

    m_announce.setSingleShot(true);
    m_announce.setInterval(0);
    connect(&m_announce, &QTimer::timeout, this, &CMprisService::AnnounceChanges);
    m_coverReader.setMaxThreadCount(1);

    if (!m_player.State().m_currentPath.empty() && m_player.State().m_playing) {
        m_trackPath = m_player.State().m_currentPath;
        m_trackSerial = 1;
        ReadCover();
    }
    m_announced = PlayerProperties();
    m_player.SetNotices(this);
    m_player.Playlist().AddObserver(this);
}

CMprisService::~CMprisService()
{
    // A reader that is running ends before the service does; what it posts is dropped with the service.
    m_coverReader.clear();
    m_coverReader.waitForDone();
    m_player.SetNotices(nullptr);
    m_player.Playlist().RemoveObserver(this);
    m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
    m_bus.unregisterObject(QString::fromLatin1(kHandOverPath));
}

bool CMprisService::RegisterObjects()
{
    return m_bus.registerObject(QString::fromLatin1(kObjectPath), m_root.get(), QDBusConnection::ExportAdaptors) &&
           m_bus.registerObject(QString::fromLatin1(kHandOverPath), m_handOver.get(), QDBusConnection::ExportAdaptors);
}

// --- Properties ---

QString CMprisService::PlaybackStatus() const
{
    if (!m_player.State().m_playing)
        return QStringLiteral("Stopped");
    return m_player.State().m_paused ? QStringLiteral("Paused") : QStringLiteral("Playing");
}

QString CMprisService::LoopStatus() const
{
    if (m_player.State().m_repeatOne)
        return QStringLiteral("Track");
    return m_player.State().m_repeatAll ? QStringLiteral("Playlist") : QStringLiteral("None");
}

// Through the mode buttons' own toggles: the mode that is not wanted goes off
// first, so that the other's refusal does not stand in the way. Whatever the
// toggles leave is what the property then reports.
void CMprisService::SetLoopStatus(const QString &status)
{
    const bool one = status == QLatin1String("Track");
    const bool all = status == QLatin1String("Playlist");
    if (!one && !all && status != QLatin1String("None"))
        return;
    if (m_player.State().m_repeatOne && !one)
        m_player.ToggleRepeatOne();
    if (m_player.State().m_repeatAll && !all)
        m_player.ToggleRepeatAll();
    if (one && !m_player.State().m_repeatOne)
        m_player.ToggleRepeatOne();
    if (all && !m_player.State().m_repeatAll)
        m_player.ToggleRepeatAll();
}

bool CMprisService::Shuffle() const
{
    return m_player.State().m_shuffle;
}

void CMprisService::SetShuffle(bool on)
{
    if (Shuffle() != on)
        m_player.ToggleShuffle();
}

QDBusObjectPath CMprisService::TrackId() const
{
    if (!m_player.State().m_playing || m_trackSerial == 0)
        return QDBusObjectPath(QString::fromLatin1(kNoTrack));
    return QDBusObjectPath(QStringLiteral("/org/kestrofon/Track/%1").arg(m_trackSerial));
}

// The open track as the player shows it; only the track id while none is open.
QVariantMap CMprisService::Metadata() const
{
    QVariantMap metadata;
    metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(TrackId()));
    const SPlayerState &state = m_player.State();
    if (!state.m_playing)
        return metadata;
    // The description is UTF-8 already (ID3v1 bytes decoded by the tag code page); the file's name is bytes.
    const STrackDescription &d = state.m_description;
    const QByteArray path(state.m_currentPath.data(), static_cast<qsizetype>(state.m_currentPath.size()));
    metadata.insert(QStringLiteral("xesam:url"), QString::fromLatin1("file://" + QUrl::toPercentEncoding(path, "/")));
    // The media service's length where it told one, else the tags' estimate.
    const double lengthUs = state.m_trackLength > 0.0f ? state.m_trackLength * kMicroseconds
                            : d.lengthMs > 0           ? d.lengthMs * 1000.0
                                                       : 0.0;
    metadata.insert(QStringLiteral("mpris:length"), static_cast<qlonglong>(std::llround(lengthUs)));
    metadata.insert(QStringLiteral("xesam:title"),
                    d.title.empty() ? DisplayText(FileTitle(state.m_currentPath)) : QString::fromStdString(d.title));
    if (!d.artist.empty())
        metadata.insert(QStringLiteral("xesam:artist"), QStringList{QString::fromStdString(d.artist)});
    if (!d.album.empty())
        metadata.insert(QStringLiteral("xesam:album"), QString::fromStdString(d.album));
    if (!d.genre.empty())
        metadata.insert(QStringLiteral("xesam:genre"), QStringList{QString::fromStdString(d.genre)});
    if (d.trackNumber > 0)
        metadata.insert(QStringLiteral("xesam:trackNumber"), d.trackNumber);
    if (!m_coverUrl.isEmpty() && m_coverTrack == state.m_currentPath)
        metadata.insert(QStringLiteral("mpris:artUrl"), m_coverUrl);
    return metadata;
}

// The master volume's range mapped onto 0.0 to 1.0.
double CMprisService::Volume() const
{
    m_volume->AwaitAnswer();
    return VolumeAsKnown();
}

// Without waiting for the mixer: 0 until it has answered; its answer's notice announces the change.
double CMprisService::VolumeAsKnown() const
{
    const std::uint32_t value = m_volume->GetVolume();
    const std::uint32_t lowest = m_volume->GetMinimum();
    const std::uint32_t highest = m_volume->GetMaximum();
    if (value == CMasterVolume::kInvalidValue || highest <= lowest || highest == CMasterVolume::kInvalidValue)
        return 0.0;
    return std::clamp((static_cast<double>(value) - lowest) / (static_cast<double>(highest) - lowest), 0.0, 1.0);
}

void CMprisService::SetVolume(double volume)
{
    m_volume->AwaitAnswer();
    const std::uint32_t lowest = m_volume->GetMinimum();
    const std::uint32_t highest = m_volume->GetMaximum();
    if (!std::isfinite(volume) || highest <= lowest || highest == CMasterVolume::kInvalidValue)
        return;
    volume = std::clamp(volume, 0.0, 1.0);
    m_volume->SetVolume(static_cast<std::uint32_t>(std::llround(lowest + volume * (double(highest) - lowest))));
    OnPlayerChange(EChange::Volume);
}

qlonglong CMprisService::PositionUs() const
{
    if (!m_player.State().m_playing)
        return 0;
    return static_cast<qlonglong>(std::llround(m_player.PositionMs() * 1000.0));
}

bool CMprisService::CanGoNext() const
{
    return m_player.Playlist().GetCount() > 0;
}

bool CMprisService::CanGoPrevious() const
{
    return CanGoNext();
}

// Play with an empty list would ask for files in a dialog; from the desktop it
// can do nothing.
bool CMprisService::CanPlay() const
{
    return m_player.Playlist().GetCount() > 0 || m_player.State().m_playing;
}

bool CMprisService::CanPause() const
{
    return CanPlay();
}

bool CMprisService::CanSeek() const
{
    return m_player.State().m_playing && m_player.State().m_trackLength > 0.0f;
}

// --- Methods ---

void CMprisService::Play()
{
    if (m_player.State().m_playing && !m_player.State().m_paused)
        return; // Play would restart the track
    if (CanPlay())
        m_player.PlayCurrent();
}

void CMprisService::Pause()
{
    if (m_player.State().m_playing && !m_player.State().m_paused)
        m_player.TogglePause();
}

void CMprisService::PlayPause()
{
    if (m_player.State().m_playing)
        m_player.TogglePause();
    else
        Play();
}

void CMprisService::Stop()
{
    m_player.StopTrack();
}

void CMprisService::Next()
{
    if (CanGoNext())
        m_player.NextTrack();
}

void CMprisService::Previous()
{
    if (CanGoPrevious())
        m_player.PreviousTrack();
}

void CMprisService::Seek(qlonglong offsetUs)
{
    if (!CanSeek())
        return;
    const double target = std::max(0.0, (PositionUs() + static_cast<double>(offsetUs)) / kMicroseconds);
    if (target > m_player.State().m_trackLength) {
        Next();
        return;
    }
    m_player.SeekTo(target);
}

void CMprisService::SetPosition(const QDBusObjectPath &trackId, qlonglong positionUs)
{
    if (!CanSeek() || trackId != TrackId() || positionUs < 0)
        return;
    const double target = positionUs / kMicroseconds;
    if (target > m_player.State().m_trackLength)
        return;
    m_player.SeekTo(target);
}

QString CMprisService::OpenUri(const QString &uri)
{
    // A path longer than the system takes names nothing; every byte of it may be percent-encoded.
    if (uri.size() > kMaxUriLength)
        return QStringLiteral("URI too long: %1 characters").arg(uri.size());
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("file") || !(url.host().isEmpty() || url.host() == "localhost"))
        return QStringLiteral("not a file:// URI: %1").arg(uri.left(200));
    // The path's bytes exactly as encoded in the URI.
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!path.startsWith('/'))
        return QStringLiteral("not an absolute file:// URI: %1").arg(uri.left(200));
    if (path.contains('\0'))
        return QStringLiteral("the path holds a NUL byte, which no file name can: %1").arg(uri.left(200));
    // A file or a playlist; a folder would be walked whole on the window's thread (file:/// is the disk).
    struct stat st {
    };
    if (::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return QStringLiteral("a folder, not a file: %1").arg(uri.left(200));
    const SExpandedPaths found = ExpandPaths({path.toStdString()});
    if (!found.m_missing.empty())
        return QStringLiteral("no such file: %1").arg(uri.left(200));
    if (found.m_entries.empty())
        return QStringLiteral("nothing to play in %1").arg(uri.left(200));
    // One file, or one playlist's entries: few enough to look at here. What no decoder takes is refused
    // before the track that plays is stopped.
    const SPlayableEntries sorted = SortPlayable(found.m_entries);
    if (sorted.m_playable.empty())
        return QStringLiteral("cannot play %1: %2")
            .arg(uri.left(200), QString::fromStdString(sorted.m_refused.front().m_reason));
    OpenEntries(m_player, sorted.m_playable, true);
    return {};
}

void CMprisService::Raise()
{
    m_player.showNormal();
    m_player.raise();
    m_player.activateWindow();
}

void CMprisService::Activate(const QString &token)
{
    // The Wayland platform hands the token to the compositor with the next
    // activation, once. On X11 the window manager is asked as usual.
    if (!token.isEmpty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    Raise();
}

void CMprisService::Quit()
{
    m_player.PowerOff();
}

void CMprisService::Open(const std::vector<std::string> &entries, bool play)
{
    if (entries.empty())
        Raise();
    else
        OpenEntries(m_player, entries, play);
}

// --- Announcements ---

void CMprisService::OnPlayerChange(EChange change)
{
    bool jumped = change == EChange::Seeked;
    if (change == EChange::Track) {
        if (m_player.State().m_currentPath != m_trackPath || m_trackSerial == 0) {
            m_trackPath = m_player.State().m_currentPath;
            ++m_trackSerial;
            ReadCover();
        } else if (!m_wasPaused) { // not a resume
            jumped = true;         // the same track again (a restart, a repeat): its position jumped back
        }
    }
    m_wasPaused = m_player.State().m_paused;
    if (jumped)
        emit m_playerAdaptor->Seeked(PositionUs());
    m_announce.start();
}

void CMprisService::ReadCover()
{
    m_coverReader.clear(); // a picture no longer wanted is not read
    m_coverTrack = m_player.State().m_currentPath;
    m_coverUrl.clear();
    const std::string path = m_coverTrack;
    const QString folder = CoverCacheFolder();
    m_coverReader.start([this, path, folder] {
        QString file;
        try {
            const STrackDescription d = DescribeTrack(path, true);
            if (!d.picture.empty())
                file = CoverFile(d.picture, folder);
        } catch (const std::bad_alloc &) {
            return; // no memory for the picture: the track goes without
        }
        if (file.isEmpty())
            return;
        TrimCoverCache(folder, file); // here, off the window's thread: it reads the whole folder
        const QString url = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
        QMetaObject::invokeMethod(
            this,
            [this, path, url] {
                if (path != m_coverTrack)
                    return; // another track meanwhile
                m_coverUrl = url;
                m_announce.start();
            },
            Qt::QueuedConnection);
    });
}

void CMprisService::OnPlaylistChanged(const PlaylistChange &)
{
    m_announce.start();
}

QVariantMap CMprisService::PlayerProperties() const
{
    return {
        {QStringLiteral("PlaybackStatus"), PlaybackStatus()},
        {QStringLiteral("LoopStatus"), LoopStatus()},
        {QStringLiteral("Shuffle"), Shuffle()},
        {QStringLiteral("Metadata"), Metadata()},
        {QStringLiteral("Volume"), VolumeAsKnown()},
        {QStringLiteral("CanGoNext"), CanGoNext()},
        {QStringLiteral("CanGoPrevious"), CanGoPrevious()},
        {QStringLiteral("CanPlay"), CanPlay()},
        {QStringLiteral("CanPause"), CanPause()},
        {QStringLiteral("CanSeek"), CanSeek()},
    };
}

void CMprisService::AnnounceChanges()
{
    m_announce.stop();
    const QVariantMap now = PlayerProperties();
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (m_announced.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    m_announced = now;
    if (changed.isEmpty())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(QString::fromLatin1(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
    m_bus.send(signal);
}
