// The cost of one paint of the time readout at its size in the player (130 x
// 44 pixels), off screen and copied once, as a position tick repaints it, at
// device pixel ratios 1 and 2; and of the volume readout. Goal: under 0.5 ms.
//   readout_paint_bench [PAINTS]
#include "slider/SkinSlider.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// Median and 99th percentile of single paints, in milliseconds.
void Measure(const char *what, CSkinSlider &readout, QSize size, qreal ratio, int paints, double &median)
{
    readout.resize(size);
    QImage window(size * ratio, QImage::Format_RGB32);
    window.setDevicePixelRatio(ratio);
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(paints));
    for (int i = 0; i < paints; ++i) {
        readout.m_value = static_cast<float>(i % 3600);
        char text[16];
        std::snprintf(text, sizeof text, "%d:%02d", i % 3600 / 60, i % 60);
        readout.SetDisplayText(text);
        const Clock::time_point start = Clock::now();
        {
            QPainter painter(&window);
            readout.Paint(painter);
        }
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    median = times[times.size() / 2];
    std::printf("%-34s median %.4f ms, 99th percentile %.4f ms\n", what, median, times[times.size() * 99 / 100]);
}
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int paints = argc > 1 ? std::max(10, std::atoi(argv[1])) : 20000;
    CSkinSlider time(nullptr, nullptr);
    time.m_minChars = 8;
    time.SetDisplayFormat("%5.2f");
    time.m_segmentColor = Rgb(106, 255, 255);
    time.m_bar.SetBaseColor(Rgb(215, 103, 218));
    time.m_rangeMin = 0.0f;
    time.m_rangeMax = 3600.0f;
    CSkinSlider volume(nullptr, nullptr);
    volume.m_minChars = 5;
    volume.SetDisplayFormat("%5d");
    volume.m_rangeMax = 65536.0f;

    double worst = 0.0, median = 0.0;
    Measure("time readout, ratio 1:", time, QSize(130, 44), 1.0, paints, median);
    worst = std::max(worst, median);
    Measure("time readout, ratio 2:", time, QSize(130, 44), 2.0, paints, median);
    worst = std::max(worst, median);
    Measure("volume readout, ratio 1:", volume, QSize(94, 16), 1.0, paints, median);
    worst = std::max(worst, median);
    std::printf("One readout paint: at most %.4f ms median (goal: under 0.5 ms)\n", worst);
    return worst < 0.5 ? 0 : 1;
}
