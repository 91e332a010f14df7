#pragma once
// The player's place on the desktop's session bus: one player per user. The
// first start takes the MPRIS name and serves it; a later start hands its files
// to that player and ends. Without a session bus, or when the running player
// does not answer in time, the player runs on its own; once the other player
// has gone, it takes the name (and with it the list file) in its place.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CPlayerDlg;
class QDBusServiceWatcher;

// How handing entries to the running player went.
struct SHandOver {
    enum class EOutcome {
        Taken,    // the player took them (or nothing was left to hand over)
        NoAnswer, // no answer in time: the player hangs, or is still setting up
        Refused,  // the player answered with an error (m_error says which)
        Gone,     // the name has no owner any more: no player runs now
    };
    EOutcome m_outcome = EOutcome::NoAnswer;
    std::string m_error; // Refused: the error's name and text
    bool Taken() const { return m_outcome == EOutcome::Taken; }
};

class CDesktopSession
{
  public:
    enum class EStart {
        NoBus,    // no session bus: run without desktop control
        First,    // this process holds the player's name: run and serve it
        HandedOn, // a running player took the files: end this process
        Alone,    // a running player did not answer: run under a name of its own
    };
    static constexpr int kHandOverTimeoutMs = 2000;

    // Before the GUI application exists (connecting to the display costs a
    // second start more than the hand-over itself): when a player holds the
    // name, hands the entries (already expanded, absolute) to it; with no
    // entries it is raised. Entries that no decoder takes are not handed
    // over: each is said on standard error and counted in refused (may be
    // null); when none is left, nothing is handed over and the answer is
    // HandedOn all the same. Uses a connection of its own, closed on return.
    // HandedOn, Alone (it did not take them: why is said on standard error),
    // NoBus, or First when no player runs. Needs a QCoreApplication.
    static EStart HandOverFirst(const std::vector<std::string> &entries, bool play, int *refused = nullptr);

    // Once the GUI application exists: takes the player's name on the session
    // bus (or, should another start have taken it meanwhile, hands over to
    // that one). early is what HandOverFirst answered. Says on standard error
    // when the bus is missing or the running player did not take the files.
    // Alone, the process waits in the bus's queue for the player's name and
    // watches it: when the other player goes, it takes the name, lets its
    // own name go and calls the function given to OnBecameFirst.
    EStart Start(const std::vector<std::string> &entries, bool play, EStart early = EStart::First,
                 int *refused = nullptr);

    // Serves MPRIS for the player; the result must go before the player does.
    // Null when there is no bus. Once this process takes the player's name
    // from a player that has gone, the player takes over the list file.
    std::unique_ptr<QObject> Attach(CPlayerDlg &player);

    // Called once, when a player that ran Alone takes the player's name.
    void OnBecameFirst(std::function<void()> then) { m_becameFirst = std::move(then); }

    CDesktopSession();
    ~CDesktopSession();
    CDesktopSession(const CDesktopSession &) = delete;
    CDesktopSession &operator=(const CDesktopSession &) = delete;

  private:
    bool m_connected = false;
    QString m_instanceName;
    std::unique_ptr<QDBusServiceWatcher> m_watcher; // while Alone
    std::function<void()> m_becameFirst;

    void WatchForTheName();
    void TakeTheName();
};

// Calls the running player's hand-over, retrying while it is still setting up,
// until timeoutMs has passed. Entries that no decoder takes are left out first
// and said on standard error (counted in refused, which may be null); when
// entries were given and none is left, the player is not called and the
// answer is Taken.
SHandOver HandOverEntries(QDBusConnection bus, const std::vector<std::string> &entries, bool play, int timeoutMs,
                     int *refused = nullptr);
