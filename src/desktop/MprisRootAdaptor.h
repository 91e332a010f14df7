/*
 * Describes the application to desktop clients, mostly with constants answered in place; only the
 * MIME types are built on request, and the two slots go to the service. Qt publishes the declared
 * properties and slots once the parent object is registered with its adaptors exported.
 */
#pragma once
// org.mpris.MediaPlayer2: who the player is and what it can do as a window.

#include <QDBusAbstractAdaptor>
#include <QStringList>

class CMprisService;

class CMprisRootAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool Fullscreen READ Fullscreen WRITE SetFullscreen)
    Q_PROPERTY(bool CanSetFullscreen READ CanSetFullscreen)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)
  public:
    // The object becomes the adaptor's parent and deletes it.
    CMprisRootAdaptor(QObject *object, CMprisService &service);

    bool CanQuit() const { return true; }
    bool Fullscreen() const { return false; }
    void SetFullscreen(bool) {} // a fixed strip has no full-screen form
    bool CanSetFullscreen() const { return false; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const { return QStringLiteral("Kestrofon"); }
    QString DesktopEntry() const { return QStringLiteral("kestrofon"); }
    // Agrees with the service's OpenUri, which refuses any other scheme.
    QStringList SupportedUriSchemes() const { return {QStringLiteral("file")}; }
    QStringList SupportedMimeTypes() const;

  public Q_SLOTS:
    void Raise();
    void Quit();

  private:
    // Not owned: the service owns the parent object and so outlives this adaptor.
    CMprisService &m_service;
};
