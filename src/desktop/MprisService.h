#pragma once
// The player on the session bus: the MPRIS2 interfaces org.mpris.MediaPlayer2
// and org.mpris.MediaPlayer2.Player at /org/mpris/MediaPlayer2, and the
// hand-over interface org.kestrofon.Player at /org/kestrofon/Player through
// which a second start passes its files.
//
// Every action goes through the player's own operations, as its buttons do.
// Properties are read from the player's state when asked; after each notice
// of the player (and each change of the playlist or of the master volume) the
// properties are compared with what was last announced and the changed ones
// go out in one PropertiesChanged, once the current event has been handled.
// A seek is announced at once with Seeked.
//
// GUI thread only. The player must outlive the service.

#include "app/PlayerNotices.h"
#include "desktop/DBusCallHolder.h"
#include "playlist/PlaylistObserver.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <QVariantMap>

#include <memory>
#include <string>
#include <vector>

class CPlayerDlg;
class CMasterVolume;
class CMprisPlayerAdaptor;

class CMprisService : public QObject, public IPlayerNotices, public IPlaylistObserver
{
    Q_OBJECT
  public:
    static constexpr const char *kServiceName = "org.mpris.MediaPlayer2.kestrofon";
    static constexpr const char *kObjectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char *kPlayerInterface = "org.mpris.MediaPlayer2.Player";
    static constexpr const char *kHandOverPath = "/org/kestrofon/Player";
    static constexpr const char *kHandOverInterface = "org.kestrofon.Player";
    static constexpr const char *kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

    CMprisService(CPlayerDlg &player, QDBusConnection bus);
    ~CMprisService() override;

    // Registers the objects on the bus (the bus name is taken by the caller).
    bool RegisterObjects();

    CPlayerDlg &Player() { return m_player; }

    // Properties of org.mpris.MediaPlayer2.Player
    QString PlaybackStatus() const;
    QString LoopStatus() const;
    void SetLoopStatus(const QString &status);
    bool Shuffle() const;
    void SetShuffle(bool on);
    QVariantMap Metadata() const;
    double Volume() const;
    void SetVolume(double volume);
    qlonglong PositionUs() const;
    bool CanGoNext() const;
    bool CanGoPrevious() const;
    bool CanPlay() const;
    bool CanPause() const;
    bool CanSeek() const;

    // Methods of org.mpris.MediaPlayer2.Player
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    void Previous();
    void Seek(qlonglong offsetUs);
    void SetPosition(const QDBusObjectPath &trackId, qlonglong positionUs);
    // An empty text when the URI was opened, else why not.
    QString OpenUri(const QString &uri);

    // org.mpris.MediaPlayer2
    void Raise();
    void Quit();

    // org.kestrofon.Player: files of a second start; none raises the player.
    void Open(const std::vector<std::string> &entries, bool play);
    // The second start's activation token (Wayland) or startup id (X11): the
    // proof that the user asked for the player just now, without which a
    // desktop may refuse to raise it. Raises and focuses the player; the token
    // goes with the activation on Wayland.
    void Activate(const QString &token);

    // IPlayerNotices
    void OnPlayerChange(EChange change) override;
    // IPlaylistObserver
    void OnPlaylistChanged(const PlaylistChange &change) override;

    // Announces the changed properties now (normally done once the current
    // event has been handled).
    void AnnounceChanges();

  private:
    QVariantMap PlayerProperties() const;
    double VolumeAsKnown() const;
    QDBusObjectPath TrackId() const;
    // Reads the current track's embedded picture off the GUI thread (a big picture or a slow disk must not
    // stall the window) and announces its file when it is written.
    void ReadCover();

    CPlayerDlg &m_player;
    QDBusConnection m_bus;
    std::unique_ptr<CDBusCallHolder> m_root;     // holds the two MPRIS adaptors
    std::unique_ptr<CDBusCallHolder> m_handOver; // holds the hand-over adaptor
    CMprisPlayerAdaptor *m_playerAdaptor = nullptr;
    std::unique_ptr<CMasterVolume> m_volume; // kept open for its change notices
    QTimer m_announce;
    QVariantMap m_announced;
    std::string m_trackPath; // the path of the track the id below names
    int m_trackSerial = 0;
    bool m_wasPaused = false; // at the last notice
    std::string m_coverTrack; // the track whose picture m_coverUrl is (or is being read for)
    QString m_coverUrl;       // empty while it is read, and for a track without a picture
    // One reader at a time; emptied and waited for before anything else of the service goes.
    QThreadPool m_coverReader;
};
