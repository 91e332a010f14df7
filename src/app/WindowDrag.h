#pragma once
// Moves a frameless window with the pointer from a press on it. The window
// manager or compositor moves it where it can (startSystemMove); where it
// cannot, or says it will and then does not (a window manager without
// _NET_WM_MOVERESIZE, some XWayland compositors), the window follows the
// pointer itself until the button is released. The move starts only once the
// pointer has travelled the toolkit's drag distance, so that a double click
// stays a double click.
//
// GUI thread only. The window is borrowed and outlives this object.

#include <QPoint>

class QMouseEvent;
class QWidget;

class CWindowDrag
{
  public:
    explicit CWindowDrag(QWidget &window) : m_window(window) {}

    // A left press at the event's place may start a move; other buttons end one.
    void Press(const QMouseEvent &event);
    // Pointer motion with the button held; true while a move is going on.
    bool Motion(const QMouseEvent &event);
    // The button went up, or a double click came: no move goes on.
    void End() { m_state = EState::Idle; }

    bool Following() const { return m_state == EState::Follow; }

  private:
    enum class EState { Idle, Pressed, System, Follow };
    void FollowPointer(QPoint global);

    QWidget &m_window;
    EState m_state = EState::Idle;
    QPoint m_pressAt;      // the press, in window coordinates
    QPoint m_grabOffset;   // the press's global position less the frame's
    QPoint m_systemFrom;   // where the frame was when the system move was asked for
    QPoint m_systemGlobal; // and where the pointer was
};
