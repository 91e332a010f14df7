#pragma once
// A static control of a dialog table: shows one bitmap (which it does not
// own) at its top-left corner, or else its window text, and tells its owner of
// a left-button press by its control id when it notifies. A control that does
// not notify lets all mouse input through to the window below it.
//
// The second press of a double click is no press here: it reaches neither
// the derived controls' press handling nor the owner. GUI thread only.

#include <QPoint>
#include <QWidget>

#include <functional>

class CBitmap;

class CStaticControl : public QWidget
{
    Q_OBJECT
public:
    using ClickHandler = std::function<void(int id)>;

    explicit CStaticControl(QWidget *parent = nullptr);

    void SetControlId(int id) { m_id = id; }
    int Id() const { return m_id; }
    void SetNotify(bool notify);
    bool Notifies() const { return m_notify; }
    void SetClickHandler(ClickHandler handler) { m_onClick = std::move(handler); }

    // Shows a bitmap, or nothing for null or an empty bitmap.
    void SetImage(const CBitmap *bitmap);
    const CBitmap *Image() const { return m_image; }

    void SetText(const QString &text);
    QString Text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;
    // Drops the second press of a double click, then OnPress.
    void mousePressEvent(QMouseEvent *event) final;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    // A press of any button. The default handling: a left press notifies the
    // owner (the click notice).
    virtual void OnPress(QMouseEvent *event);

private:
    // Whether a press is the second one of a double click, by the same rules
    // of time and distance as the platform's own double-click detection.
    bool IsDoubleClickPress(const QMouseEvent *event);

private:
    int m_id = 0;
    bool m_notify = false;
    const CBitmap *m_image = nullptr;
    QString m_text;
    ClickHandler m_onClick;
    bool m_lastPressValid = false;
    quint64 m_lastPressTime = 0;
    QPointF m_lastPressPos;
    Qt::MouseButton m_lastPressButton = Qt::NoButton;
};
