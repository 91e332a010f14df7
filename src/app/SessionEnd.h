#pragma once
// The end of the session reaches the player as one call: the session
// manager's request to save (the desktop is logging out or shutting down), or
// SIGTERM or SIGHUP. Signals are turned into a call on the GUI thread through
// a self-pipe, so nothing runs inside the signal handler but a write.

#include <QObject>

#include <functional>

class QSocketNotifier;

class CSessionEnd : public QObject {
    Q_OBJECT
public:
    // onEnd runs on the GUI thread, once per notice. One instance at a time.
    explicit CSessionEnd(std::function<void()> onEnd, QObject *parent = nullptr);
    ~CSessionEnd() override;

private:
    void OnSignal();

    std::function<void()> m_onEnd;
    int m_pipe[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
};
