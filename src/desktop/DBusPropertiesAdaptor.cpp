/*
 * Answers property reads and writes from the bus out of the Qt meta-objects of the adaptors that
 * share one holder. A call first narrows the holder's children to those of the wanted interface,
 * then looks for the property among what each of them declares. A request that fails is answered
 * through the holder's error reply, and Qt D-Bus then ignores what the slot returns. No lookup is
 * cached, so an adaptor attached later is found by the next call.
 */
#include "desktop/DBusPropertiesAdaptor.h"

#include "desktop/DBusCallHolder.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QMetaProperty>

namespace
{
// Empty when the class info is absent; such an adaptor is found only by a call that names no
// interface.
QString InterfaceOf(const QObject *adaptor)
{
    const QMetaObject *meta = adaptor->metaObject();
    const int index = meta->indexOfClassInfo("D-Bus Interface");
    return index < 0 ? QString() : QString::fromLatin1(meta->classInfo(index).value());
}

// The adaptor's own property of that name with a D-Bus type; an invalid one for any other (QObject's own).
QMetaProperty PropertyOf(const QObject *adaptor, const QString &name)
{
    const QMetaObject *meta = adaptor->metaObject();
    const int index = meta->indexOfProperty(name.toUtf8().constData());
    // The count includes inherited properties, so an adaptor's own begin at this index. An unknown
    // name gives -1 and is turned away by the same test.
    if (index < QDBusAbstractAdaptor::staticMetaObject.propertyCount())
        return {};
    const QMetaProperty property = meta->property(index);
    return QDBusMetaType::typeToSignature(property.metaType()) != nullptr ? property : QMetaProperty();
}

// The D-Bus type the value came as: Qt demarshals the basic types into their own, the rest it keeps as
// arguments that still know their signature.
QString SignatureOf(const QVariant &value)
{
    // A dictionary, for instance, can arrive still marshalled and answers "a{sv}" here.
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return qvariant_cast<QDBusArgument>(value).currentSignature();
    const char *signature = QDBusMetaType::typeToSignature(value.metaType());
    return signature == nullptr ? QString() : QString::fromLatin1(signature);
}
} // namespace

// The holder is both parent and reference: it must not be null, and as the parent it deletes this
// adaptor.
CDBusPropertiesAdaptor::CDBusPropertiesAdaptor(CDBusCallHolder *holder) : QDBusAbstractAdaptor(holder), m_holder(*holder)
{
}

QList<QDBusAbstractAdaptor *> CDBusPropertiesAdaptor::Adaptors(const QString &interface) const
{
    QList<QDBusAbstractAdaptor *> found;
    for (QObject *child : m_holder.children()) {
        auto *adaptor = qobject_cast<QDBusAbstractAdaptor *>(child);
        // This adaptor is left out, so asking for its own interface is answered as an unknown one.
        if (adaptor != nullptr && adaptor != this && (interface.isEmpty() || InterfaceOf(adaptor) == interface))
            found.append(adaptor);
    }
    return found;
}

QDBusVariant CDBusPropertiesAdaptor::Get(const QString &interface_name, const QString &property_name)
{
    const QList<QDBusAbstractAdaptor *> adaptors = Adaptors(interface_name);
    if (adaptors.isEmpty()) {
        // The name is the caller's text, of any length, so at most 200 characters of it are sent
        // back.
        m_holder.Refuse(QStringLiteral("No such interface: %1").arg(interface_name.left(200)),
                        QDBusError::UnknownInterface);
        return {};
    }
    // With no interface named, the first adaptor in child order that has the property answers.
    for (QDBusAbstractAdaptor *adaptor : adaptors)
        if (const QMetaProperty property = PropertyOf(adaptor, property_name); property.isValid())
            return QDBusVariant(property.read(adaptor));
    m_holder.Refuse(QStringLiteral("No such property: %1").arg(property_name.left(200)), QDBusError::UnknownProperty);
    return {};
}

QVariantMap CDBusPropertiesAdaptor::GetAll(const QString &interface_name)
{
    const QList<QDBusAbstractAdaptor *> adaptors = Adaptors(interface_name);
    if (adaptors.isEmpty()) {
        m_holder.Refuse(QStringLiteral("No such interface: %1").arg(interface_name.left(200)),
                        QDBusError::UnknownInterface);
        return {};
    }
    QVariantMap all;
    for (QDBusAbstractAdaptor *adaptor : adaptors) {
        const QMetaObject *meta = adaptor->metaObject();
        // Starts past the inherited properties, so objectName stays off the bus.
        for (int i = QDBusAbstractAdaptor::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (property.isReadable() && QDBusMetaType::typeToSignature(property.metaType()) != nullptr)
                all.insert(QString::fromLatin1(property.name()), property.read(adaptor));
        }
    }
    return all;
}

void CDBusPropertiesAdaptor::Set(const QString &interface_name, const QString &property_name,
                                 const QDBusVariant &value)
{
    const QList<QDBusAbstractAdaptor *> adaptors = Adaptors(interface_name);
    if (adaptors.isEmpty()) {
        m_holder.Refuse(QStringLiteral("No such interface: %1").arg(interface_name.left(200)),
                        QDBusError::UnknownInterface);
        return;
    }
    for (QDBusAbstractAdaptor *adaptor : adaptors) {
        const QMetaProperty property = PropertyOf(adaptor, property_name);
        // With no interface named, a later adaptor may still have it; the refusal at the end is
        // reached only when none does.
        if (!property.isValid())
            continue;
        if (!property.isWritable()) {
            m_holder.Refuse(QStringLiteral("%1 is read-only").arg(property_name), QDBusError::PropertyReadOnly);
            return;
        }
        const QString wanted = QString::fromLatin1(QDBusMetaType::typeToSignature(property.metaType()));
        const QString given = SignatureOf(value.variant());
        // The match is exact, with no widening: an integer "i" for a property of type "d" is
        // refused.
        if (given != wanted) {
            m_holder.Refuse(QStringLiteral("%1 is of D-Bus type %2, not %3").arg(property_name, wanted, given));
            return;
        }
        // Asked last, so a set refused for its name, access or type takes nothing from the
        // caller's budget. Admit has already sent the error when it returns false.
        if (!m_holder.Admit())
            return;
        // The setter may refuse a value of the right type (through the holder, which holds this call).
        property.write(adaptor, value.variant());
        return;
    }
    m_holder.Refuse(QStringLiteral("No such property: %1").arg(property_name.left(200)), QDBusError::UnknownProperty);
}
