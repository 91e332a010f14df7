#pragma once
// org.kestrofon.Player: how a second start of the player hands its files to
// the running one. Paths travel as byte arrays, so every file name arrives
// byte for byte.

#include "desktop/DBusCallHolder.h"

#include <QByteArrayList>
#include <QDBusAbstractAdaptor>

class CMprisService;

class CHandOverAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kestrofon.Player")
  public:
    CHandOverAdaptor(QObject *object, CMprisService &service);

  public Q_SLOTS:
    // Adds the entries as Add File does and plays the first when play is
    // true; with no entries, raises the player.
    void Open(const QByteArrayList &Entries, bool Play);
    // The second start's activation token or startup id: raises and focuses the player.
    void Activate(const QString &Token);

  private:
    CMprisService &m_service;
};
