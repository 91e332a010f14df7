#pragma once
// The player's place on the desktop's session bus: one player per user. The
// first start takes the MPRIS name and serves it; a later start hands its files
// to that player and ends. Without a session bus, or when the running player
// does not answer in time, the player runs on its own.

#include <QDBusConnection>
#include <QObject>

#include <memory>
#include <string>
#include <vector>

class CPlayerDlg;

class CDesktopSession {
public:
    enum class EStart {
        NoBus,    // no session bus: run without desktop control
        First,    // this process holds the player's name: run and serve it
        HandedOn, // a running player took the files: end this process
        Alone,    // a running player did not answer: run under a name of its own
    };
    static constexpr int kHandOverTimeoutMs = 2000;

    // Connects to the session bus and takes the player's name, or hands the
    // entries (already expanded, absolute) to the player that holds it. With no
    // entries the running player is raised. Says on standard error when the
    // bus is missing or the running player did not answer.
    EStart Start(const std::vector<std::string> &entries, bool play);

    // Serves MPRIS for the player; the result must go before the player does.
    // Null when there is no bus.
    std::unique_ptr<QObject> Attach(CPlayerDlg &player);

private:
    bool m_connected = false;
};

// Calls the running player's hand-over, retrying while it is still setting up,
// until timeoutMs has passed. True when it took the entries.
bool HandOverEntries(QDBusConnection bus, const std::vector<std::string> &entries, bool play, int timeoutMs);
