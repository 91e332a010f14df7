#pragma once
// The object that adaptors are attached to. Qt D-Bus keeps the context of a
// call to an adaptor on the adaptor's parent, not on the adaptor, so an
// adaptor answers a caller with an error through its parent, this.

#include <QDBusContext>
#include <QObject>

class CDBusCallHolder : public QObject, public QDBusContext
{
    Q_OBJECT
  public:
    // The holder of an adaptor attached to one; null for another parent.
    static CDBusCallHolder *Of(QObject *adaptor) { return qobject_cast<CDBusCallHolder *>(adaptor->parent()); }

    // Sends error as the reply to the call being handled, when there is one from the bus.
    void Refuse(const QString &error)
    {
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs, error);
    }
};
