#pragma once
// The start-up log's marks of what the user first sees (StartupTrace.h): the
// first paint of a widget, or the first once a condition holds (a readout
// with digits, a title of a track). Made only when the log is written; each
// watch ends with its mark.
//
// GUI thread only.

#include <QObject>

#include <functional>
#include <vector>

class QWidget;

class CStartupMarks : public QObject
{
  public:
    explicit CStartupMarks(QObject *parent) : QObject(parent) {}

    // Marks name as a paint of widget begins while shown() holds (always when empty). The widget must
    // outlive this object or its watch.
    void MarkFirstPaint(QWidget &widget, const char *name, std::function<bool()> shown = {});

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    struct SWatch {
        QWidget *m_widget;
        const char *m_name;
        std::function<bool()> m_shown;
    };
    std::vector<SWatch> m_watches;
};
