#pragma once
// Remembered window places. Each window this object manages opens where the
// user left it last time (its first-run place the first time), moved just
// enough to lie wholly on a screen that exists now; from then on the places
// the user moves it to are written to the settings file, and when a screen
// goes away or shrinks the window moves back onto one. A window that can be
// resized opens at the size it was left at as well ("sizes/<key>").
//
// GUI thread only. The windows are borrowed; one that is destroyed first is
// simply forgotten.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QWidget>

#include <vector>

class CWindowPlaces : public QObject
{
    Q_OBJECT
  public:
    explicit CWindowPlaces(const QString &settingsPath, QObject *parent = nullptr);
    ~CWindowPlaces() override;

    // Moves the window to its place under key (settings "places/<key>"), or
    // to firstRun when none is saved, fitted to the screens. A first-run place
    // keeps clear of the window clearOf, when given, as far as the screen
    // allows: two windows that cannot both fit side by side cover each other
    // as little as they can.
    void Manage(QWidget &window, const QString &key, QPoint firstRun, const QWidget *clearOf = nullptr);

    // The screens' available areas, the primary screen's first.
    static QList<QRect> AvailableAreas();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    struct SWindow {
        QPointer<QWidget> m_window;
        QString m_key;
        QPoint m_placed; // where this object last put it
        QPointer<const QWidget> m_clearOf; // until its first show, on a first run
        int m_settleChecks = 0;            // while it waits for its frame after showing
        int m_corrections = 0;             // frames put back in place since it showed
    };
    void Settle();
    // Fits the frame at wanted onto the screens and moves it there: by QWidget's idea of its frame, or by the
    // margins the window system has now (byMargins), which a window manager's framing may leave QWidget without.
    void Fit(SWindow &entry, QPoint wanted, bool byMargins = false);
    void FitAll();

    QSettings m_settings;
    QTimer m_writeTimer; // moves during a drag come many a second: write once it rests
    QTimer m_settleTimer;
    std::vector<SWindow> m_windows;
};
