// The yardstick of the start-up and CPU benchmarks: the least a Qt Widgets
// program does to show one frameless window of the player's size and, with
// --scroll, to run a title across a label of the player's title size, one
// pixel every 20 ms, as the player's marquee does.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QWidget>

#include <cstring>

namespace
{
class CScrollingTitle : public QWidget
{
  public:
    explicit CScrollingTitle(QWidget *parent) : QWidget(parent), m_strip(kTextWidth, 18, QImage::Format_RGB32)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_strip.fill(kBackground);
        QPainter painter(&m_strip);
        painter.drawText(m_strip.rect(), Qt::AlignVCenter, QStringLiteral("A title that scrolls"));
        startTimer(20, Qt::PreciseTimer);
    }

  protected:
    void timerEvent(QTimerEvent *) override
    {
        if (--m_offset < -kTextWidth)
            m_offset = width();
        scroll(-1, 0);
    }
    // The text is drawn once; each step blits the column it uncovers.
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), kBackground);
        painter.setClipRect(event->rect());
        painter.drawImage(m_offset, 0, m_strip);
    }

  private:
    static constexpr int kTextWidth = 140;
    static constexpr QColor kBackground{0, 127, 127};
    QImage m_strip;
    int m_offset = 0;
};
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.setFixedSize(428, 102);
    window.move(480, 0);
    if (argc > 1 && std::strcmp(argv[1], "--scroll") == 0)
        (new CScrollingTitle(&window))->setGeometry(132, 37, 152, 18);
    window.show();
    return app.exec();
}
