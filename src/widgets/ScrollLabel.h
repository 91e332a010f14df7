#pragma once
// The text label as a marquee: its segments run across it one pixel per step
// and come back from the far edge once they have left it. The pace comes from
// a one-shot precise timer, re-armed after every step; its tick reaches the
// label as a timer event carrying the timer's id, and a tick whose id is not
// the current one is dropped, so a superseded timer dies out. The timer is
// the GUI thread's own: a timer thread woke twice a step and cost more than
// the step itself.
// The text is drawn once, into a picture, for each change of the text, its
// colours, size or the screen's pixel ratio. On an X11 display a copy of that
// picture is kept by the server and each step is one copy from it into the
// window. Elsewhere, or while a sibling covers part of the label, a step
// moves the label's pixels by one and repaints the uncovered column only.
//
// Nothing runs while no one can see the label: a tick that finds its window
// hidden, minimised or covered (not exposed) parks the marquee instead of
// stepping, and no timer is pending until the window is exposed again; the
// text then goes on from where it stood.
//
// Mouse presses and releases are handed on to the parent window in its own
// coordinates, as posted events, so the parent can be dragged by the label;
// moves while the left button is held are sent to it at once, and no others.
// GUI thread only.

#include "widgets/ServerPicture.h"
#include "widgets/TextLabel.h"

#include <QImage>
#include <QPointer>
#include <QWindow>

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

    // Whether the last step was drawn from the X server's copy of the text.
    bool StepsDrawnOnServer() const { return m_backingStoreBehind; }
    // Running, with no timer pending because the label is out of sight.
    bool Parked() const { return m_parked; }

    int m_speed = 0;
    int m_period = 100;
    int m_timerId = 0;
    int m_offset = 0;
    int m_textWidth = 0;
    QPoint m_lastMouse; // where the pointer was last seen over the label

  protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void OnPress(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void StartTimer();
    void KillTimers();
    void HandOn(QMouseEvent *event);
    // Follows the exposure of the window the label is in, once it has one.
    void WatchWindow();
    bool InSight() const;
    void Park();
    void Unpark();
    // Shows a step of dx pixels: drawn from the server's picture where the
    // display allows, else by the toolkit as a scroll of the label's pixels.
    void ShowStep(int dx);
    bool DrawOnServer();
    // The segments drawn from x = 0 on the label's background, as wide as
    // their advance and a glyph's overhang; null when there is no text.
    const QImage &Strip();

    QPointer<QWindow> m_window; // the native window watched for exposure
    bool m_parked = false;
    std::vector<int> m_pendingIds; // every timer that may still tick, the current and superseded ones
    QImage m_strip;
    int m_stripRevision = -1;
    qreal m_stripRatio = 0;
    CServerPicture m_reel; // the strip on the X server, between margins of background
    int m_reelRevision = -1;
    qreal m_reelRatio = 0;
    bool m_reelRefused = false; // the display took no picture of this revision
    bool m_backingStoreBehind = false; // steps were drawn on the server since the toolkit last painted
};
