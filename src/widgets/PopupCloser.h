#pragma once
// Closes a window's open menus and popups when the window hides or is
// minimised: a popup is a window of its own and would otherwise stay on the
// screen alone, holding the pointer.
//
// GUI thread only. Install on each window to watch; it lives as the window's child.

#include <QObject>

class QWidget;

class CPopupCloser : public QObject
{
  public:
    // Watches window until it is destroyed.
    static void Watch(QWidget &window);
    // Closes the open popups that belong to window (opened from it or from a
    // popup of it).
    static void CloseOpenPopups(const QWidget &window);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    explicit CPopupCloser(QObject *parent) : QObject(parent) {}
};
