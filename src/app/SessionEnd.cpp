/*
 * Funnels SIGTERM, SIGHUP and Qt's commitDataRequest into one callback: the handler writes a byte
 * to a pipe, whose read end wakes a socket notifier that calls OnSignal from the event loop.
 */
#include "app/SessionEnd.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int g_signalPipe = -1;

void OnTerminationSignal(int)
{
    // A failing write changes errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = 1;
    if (g_signalPipe >= 0)
        (void)!write(g_signalPipe, &byte, 1);
    errno = saved;
}
} // namespace

CSessionEnd::CSessionEnd(std::function<void()> onEnd, QObject *parent) : QObject(parent), m_onEnd(std::move(onEnd))
{
    // Non-blocking, so a full pipe cannot stall the handler and the read loop in OnSignal ends
    // once the pipe is empty.
    if (pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        g_signalPipe = m_pipe[1];
        m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &CSessionEnd::OnSignal);
        struct sigaction action = {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGHUP, &action, nullptr);
    }
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) {
            if (m_onEnd)
                m_onEnd();
        });
    }
}

CSessionEnd::~CSessionEnd()
{
    if (m_pipe[0] >= 0) {
        // The default actions come back before the pipe closes, so a later signal does not write
        // to a closed descriptor.
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGHUP, SIG_DFL);
        g_signalPipe = -1;
        delete m_notifier;
        close(m_pipe[0]);
        close(m_pipe[1]);
    }
}

void CSessionEnd::OnSignal()
{
    char bytes[16];
    // Signals that arrived close together left a byte each; draining them all gives one call.
    while (read(m_pipe[0], bytes, sizeof bytes) > 0) {
    }
    if (m_onEnd)
        m_onEnd();
}
