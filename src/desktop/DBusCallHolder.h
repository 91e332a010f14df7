#pragma once
// The object that adaptors are attached to. Qt D-Bus keeps the context of a
// call to an adaptor on the adaptor's parent, not on the adaptor, so an
// adaptor answers a caller with an error through its parent, this. It also
// keeps the budgets of calls (CallBudget.h) of the callers of its adaptors.

#include "desktop/CallBudget.h"

#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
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

    // True when the call being handled is within its caller's budget (a call not from the bus always is);
    // else the caller is refused at once.
    bool Admit()
    {
        const std::string caller = calledFromDBus() ? message().service().toStdString() : std::string();
        if (m_budgets.Take(caller))
            return true;
        Refuse(QStringLiteral("Too many calls; the player takes at most %1 a second from each caller")
                   .arg(kCallsPerSecond),
               QDBusError::LimitsExceeded);
        return false;
    }

    // The same for a call to adaptor, by its holder.
    static bool Admit(QObject *adaptor)
    {
        CDBusCallHolder *holder = Of(adaptor);
        return holder == nullptr || holder->Admit();
    }

    // Each caller's budget: far above what a person or a desktop sends (a held media key repeats about 30
    // times a second), well below what the window's thread can act on (about 500 track changes a second).
    static constexpr int kCallsPerSecond = 60;
    static constexpr int kCallBurst = 120;

  private:
    CCallerBudgets m_budgets{kCallsPerSecond, kCallBurst};
};
