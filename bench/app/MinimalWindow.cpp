// The yardstick of the start-up and CPU benchmarks: the least a Qt Widgets
// program does to show one frameless window of the player's size and, with
// --scroll, to run a title across a label of the player's title size, one
// pixel every 20 ms, as the player's marquee does.
//
// Built as startup_floor_bench, it first does the two things any player that shows its title
// and the master volume in its first frame must do before that frame: lay out
// a line of text (which loads the system's font configuration) and read the
// master volume (opening the default output, as the player does to find its
// mixer, and the default mixer). It shows how much of the player's start-up
// those two alone take.
#ifdef KESTROFON_STARTUP_FLOOR
#include <alsa/asoundlib.h>
#endif

#include "platform/system/StartupTrace.h"

#include <QApplication>
#include <QFontMetrics>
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
// The start-up log's first paint of the window (the player's log marks the same moments).
class CFirstPaintMark : public QObject
{
  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            MarkStartup("first-paint");
            watched->removeEventFilter(this);
        }
        return false;
    }
};
#ifdef KESTROFON_STARTUP_FLOOR
// The master volume of the default mixer's first playback volume control, or -1.
long ReadMasterVolume()
{
    snd_pcm_t *pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) == 0)
        snd_pcm_close(pcm);
    snd_mixer_t *mixer = nullptr;
    if (snd_mixer_open(&mixer, 0) < 0)
        return -1;
    long volume = -1;
    if (snd_mixer_attach(mixer, "default") == 0 && snd_mixer_selem_register(mixer, nullptr, nullptr) == 0 &&
        snd_mixer_load(mixer) == 0) {
        for (snd_mixer_elem_t *e = snd_mixer_first_elem(mixer); e != nullptr; e = snd_mixer_elem_next(e)) {
            if (snd_mixer_selem_has_playback_volume(e) &&
                snd_mixer_selem_get_playback_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &volume) == 0)
                break;
        }
    }
    snd_mixer_close(mixer);
    return volume;
}
#endif
} // namespace

int main(int argc, char *argv[])
{
    MarkStartup("main");
    QApplication app(argc, argv);
    MarkStartup("application");
    QWidget window;
    CFirstPaintMark firstPaint;
    window.installEventFilter(&firstPaint);
#ifdef KESTROFON_STARTUP_FLOOR
    const int width = QFontMetrics(window.font()).horizontalAdvance(QStringLiteral("Kestrofon"));
    const long volume = ReadMasterVolume();
    window.setProperty("floor", QStringLiteral("%1 %2").arg(width).arg(volume));
#endif
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.setFixedSize(428, 102);
    window.move(480, 0);
    if (argc > 1 && std::strcmp(argv[1], "--scroll") == 0)
        (new CScrollingTitle(&window))->setGeometry(132, 37, 152, 18);
    window.show();
    return app.exec();
}
