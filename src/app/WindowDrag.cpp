#include "app/WindowDrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace
{
// A system move that has not moved the window once the pointer has gone this
// far was accepted and then not carried out.
constexpr int kStallDistance = 6;

bool NativeWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
} // namespace

void CWindowDrag::Press(const QMouseEvent &event)
{
    if (event.button() != Qt::LeftButton) {
        m_state = EState::Idle;
        return;
    }
    m_state = EState::Pressed;
    m_pressAt = event.position().toPoint();
    m_grabOffset = event.globalPosition().toPoint() - m_window.pos();
}

bool CWindowDrag::Motion(const QMouseEvent &event)
{
    if (!(event.buttons() & Qt::LeftButton)) {
        m_state = EState::Idle;
        return false;
    }
    const QPoint global = event.globalPosition().toPoint();
    switch (m_state) {
    case EState::Idle:
        return false;
    case EState::Pressed: {
        if ((event.position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
            return false;
        QWindow *handle = m_window.windowHandle();
        if (handle && handle->startSystemMove()) {
            m_state = EState::System;
            m_systemFrom = m_window.pos();
            m_systemGlobal = global;
        } else {
            m_state = EState::Follow;
            FollowPointer(global);
        }
        return true;
    }
    case EState::System:
        // A working system move holds the pointer, so motion seldom reaches
        // the window; motion that does while the window stays put means the
        // move is not happening. On native Wayland a window cannot place
        // itself, and its position reads the same whatever the compositor does.
        if (!NativeWayland() && m_window.pos() == m_systemFrom &&
            (global - m_systemGlobal).manhattanLength() >= kStallDistance) {
            m_state = EState::Follow;
            FollowPointer(global);
        }
        return true;
    case EState::Follow:
        FollowPointer(global);
        return true;
    }
    return false;
}

void CWindowDrag::FollowPointer(QPoint global)
{
    m_window.move(global - m_grabOffset); // move() places a top-level window's frame
}
