#pragma once
// The text label as a marquee: its segments run across it one pixel per step
// and come back from the far edge once they have left it. The pace comes from
// a one-shot timer on the timer thread, re-armed after every step; its tick
// reaches the label as a posted event carrying the timer's id, and a tick
// whose id is not the current one is dropped, so a superseded timer dies out.
// Each step moves the label's pixels by one and repaints the uncovered
// column only.
//
// Mouse presses and releases are handed on to the parent window in its own
// coordinates, as posted events, so the parent can be dragged by the label;
// moves are not. GUI thread only, apart from the timer's callback, which
// only posts the tick.

#include "widgets/TextLabel.h"

#include <QEvent>

#include <vector>

class CScrollLabel : public CTextLabel
{
    Q_OBJECT
public:
    static constexpr int kMaxSpeed = 1000;

    explicit CScrollLabel(QWidget *parent = nullptr);
    ~CScrollLabel() override;

    // Speed in -1000..1000 (else ignored): positive moves the text left,
    // negative right; one step every |10000 / speed| ms. 0 stops the marquee
    // where it stands. A pending timer is not cancelled; its tick is dropped.
    void SetSpeed(int speed);
    // One step, for the tick of timer id.
    void OnTimerTick(int id);

    void PreSubclassWindow() override;

    int m_speed = 0;
    int m_period = 100;
    int m_timerId = 0;
    int m_offset = 0;
    int m_textWidth = 0;
    QPoint m_lastMouse; // where the pointer was last seen over the label

    // The event that carries a tick to the label.
    static QEvent::Type TickEventType();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void OnPress(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void StartTimer();
    void KillTimers();
    void HandOn(QMouseEvent *event);

    std::vector<int> m_pendingIds; // every timer that may still tick, the current and superseded ones
};
