#pragma once
// A picture kept by the X server, drawn into a widget's window with one copy
// request. A marquee that moves fifty times a second spends most of each step
// in the toolkit's repaint and flush of its backing store; with the picture
// on the server, a step is a few dozen bytes on the display connection.
//
// Drawing this way goes around the window's backing store, whose copy of the
// widget's pixels falls behind. The owner repaints the widget through the
// toolkit before the toolkit would show that copy: when it goes back to
// toolkit painting, and, through the filter here, when the server reports
// part of the widget uncovered.
//
// Only on an X11 display with a true-colour window of 32 bits per pixel in
// the host's byte order, at a whole-number device pixel ratio; elsewhere
// Upload fails and the owner paints through the toolkit. GUI thread only.

#include <QAbstractNativeEventFilter>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <cstdint>

struct xcb_connection_t;

class CServerPicture : public QAbstractNativeEventFilter
{
public:
    CServerPicture() = default;
    ~CServerPicture() override;
    CServerPicture(const CServerPicture &) = delete;
    CServerPicture &operator=(const CServerPicture &) = delete;

    // Whether widget's window can take a server picture now: an X11
    // display, the window shown and exposed, a whole device pixel ratio.
    static bool CanDraw(const QWidget *widget);

    // Hands picture (in device pixels) to the server for drawing into
    // widget's window, in place of any earlier one, with margin pixels of
    // background (in the widget's own pixels) on its left and right. False,
    // holding none, when the window cannot take it.
    bool Upload(QWidget *widget, const QImage &picture, int margin, QRgb background);
    bool IsLoaded() const { return m_pixmap != 0; }
    void Release();

    // Copies the part of the picture (margins included) that starts at from
    // into area, both in the widget's own pixels; the widget must be wholly
    // unobscured by its siblings there. False when nothing was drawn; the
    // picture is let go when the widget's window is no longer the one it was
    // made for.
    bool Draw(QPoint from, const QRect &area);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    QPointer<QWidget> m_widget;
    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_window = 0;
    std::uint32_t m_pixmap = 0;
    std::uint32_t m_gc = 0;
    QSize m_size;
    int m_ratio = 1;
    bool m_filtering = false;
};
