#pragma once
// org.freedesktop.DBus.Properties for the adaptors of a CDBusCallHolder, in
// place of Qt D-Bus's own. Qt's converts a value set to the property's type
// whatever its D-Bus type (a string "false" turns Shuffle on, a boolean sets
// the Volume to 1.0); here a value of another type is refused with
// InvalidArgs and the property stays. Sets are taken within the caller's
// budget of calls; reads are not.
//
// Qt D-Bus hands a call to an adaptor of the call's interface before its own
// handling of the standard interfaces, so this one, attached to the holder
// with the others, answers every Get, GetAll and Set on the holder's path.

#include <QDBusAbstractAdaptor>
#include <QDBusVariant>
#include <QVariantMap>

class CDBusCallHolder;

class CDBusPropertiesAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.Properties")
    // Qt D-Bus describes this interface itself in the introspection data.
    Q_CLASSINFO("D-Bus Introspection", " ")
  public:
    explicit CDBusPropertiesAdaptor(CDBusCallHolder *holder);

  public Q_SLOTS:
    QDBusVariant Get(const QString &interface_name, const QString &property_name);
    QVariantMap GetAll(const QString &interface_name);
    void Set(const QString &interface_name, const QString &property_name, const QDBusVariant &value);

  private:
    // The holder's other adaptors: the one of interface, or all when it is empty.
    QList<QDBusAbstractAdaptor *> Adaptors(const QString &interface) const;

    CDBusCallHolder &m_holder;
};
