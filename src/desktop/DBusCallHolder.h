#pragma once
// The object that adaptors are attached to. Qt D-Bus keeps the context of a
// call to an adaptor on the adaptor's parent, not on the adaptor, so an
// adaptor answers a caller with an error through its parent, this.

#include <QDBusContext>
#include <QDBusError>
#include <QObject>

class CDBusCallHolder : public QObject, public QDBusContext
{
    Q_OBJECT
  public:
    // The holder of an adaptor attached to one; null for another parent.
    static CDBusCallHolder *Of(QObject *adaptor) { return qobject_cast<CDBusCallHolder *>(adaptor->parent()); }

    // Sends error as the reply to the call being handled, when there is one from the bus.
    void Refuse(const QString &error, QDBusError::ErrorType type = QDBusError::InvalidArgs)
    {
        if (calledFromDBus())
            sendErrorReply(type, error);
    }

    // The reply to a call over the adaptor's budget (see CallBudget.h).
    static void RefuseOverBudget(QObject *adaptor)
    {
        if (CDBusCallHolder *holder = Of(adaptor))
            holder->Refuse(QStringLiteral("Too many calls; the player takes at most %1 a second")
                               .arg(kCallsPerSecond),
                           QDBusError::LimitsExceeded);
    }

    // Each adaptor's budget: far above what a person or a desktop sends (a held media key repeats about 30
    // times a second), well below what the window's thread can act on (about 500 track changes a second).
    static constexpr int kCallsPerSecond = 60;
    static constexpr int kCallBurst = 120;
};
