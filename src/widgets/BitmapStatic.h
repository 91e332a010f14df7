#pragma once
// A plain static control of a dialog table: shows a bitmap or a text and, when
// it notifies, tells its owner of a left click by its control id. A control
// that does not notify lets mouse presses through to the window below it.

#include <QPixmap>
#include <QWidget>

#include <functional>

class CBitmapStatic : public QWidget {
    Q_OBJECT
public:
    using ClickHandler = std::function<void(int id)>;

    CBitmapStatic(int id, bool notify, QWidget *parent);

    int Id() const { return m_id; }
    void SetBitmap(const QPixmap &bitmap);
    void SetText(const QString &text);
    QString Text() const { return m_text; }
    void SetClickHandler(ClickHandler handler) { m_onClick = std::move(handler); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_id;
    bool m_notify;
    bool m_pressed = false;
    QPixmap m_bitmap;
    QString m_text;
    ClickHandler m_onClick;
};
