/*
 * Paints a picture of the panel above a row of real push buttons. The constructor leaves empty
 * space at the top of the layout and connects the buttons to the key function; paintEvent fills
 * that space from the borrowed state at each repaint. Two tables drive the loops, one for lamps
 * and one for keys. State comes in through the reference, and key presses go out through the
 * function.
 */
#include "PanelWindow.h"

#include "platform/ports/EcPorts.h"
#include "platform/ports/PanelState.h"

#include <QFont>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <iterator>

namespace
{

// The layout reserves 130 pixels below a margin of 10, while paintEvent draws a box 120 high from
// y = 10, so the buttons, at y = 140 or lower, stay clear of it.
constexpr int kDisplayHeight = 130;
constexpr int kMargin = 10;

// The bit is tested against PanelState::indicators; lamps are drawn from left to right in table
// order.
struct Lamp {
    std::uint8_t bit;
    const char *label;
};

constexpr Lamp kLamps[] = {
    {PanelState::kPlaying, "PLAY"},      {PanelState::kPaused, "PAUSE"},    {PanelState::kStopped, "STOP"},
    {PanelState::kRepeatAll, "REP ALL"}, {PanelState::kRepeatOne, "REP 1"}, {PanelState::kShuffle, "SHUFFLE"},
};

struct Key {
    std::uint8_t flag;
    const char *label;
};

constexpr Key kKeys[] = {
    {kPanelKeyMode, "Mode"}, {kPanelKeyPrevious, "Prev"}, {kPanelKeyPlay, "Play/Pause"},
    {kPanelKeyNext, "Next"}, {kPanelKeyStop, "Stop"},
};

} // namespace

CPanelWindow::CPanelWindow(const PanelState &state, KeyFunction pressKey, QWidget *parent)
    : QWidget(parent), m_state(state), m_pressKey(std::move(pressKey))
{
    setWindowTitle(QStringLiteral("Kestrofon panel"));
    auto *column = new QVBoxLayout(this); // Qt parents own the layouts and buttons
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->addSpacing(kDisplayHeight);
    auto *row = new QHBoxLayout;
    column->addLayout(row);
    for (const Key &key : kKeys) {
        auto *button = new QPushButton(QString::fromLatin1(key.label), this);
        // Tests the member because the parameter has been moved from and must not be used here.
        button->setEnabled(static_cast<bool>(m_pressKey));
        const std::uint8_t flag = key.flag;
        connect(button, &QPushButton::clicked, this, [this, flag] {
            if (m_pressKey)
                m_pressKey(flag);
        });
        row->addWidget(button);
    }
    setMinimumWidth(420);
}

void CPanelWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect display(kMargin, kMargin, width() - 2 * kMargin, kDisplayHeight - kMargin);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 32, 24));
    painter.drawRoundedRect(display, 8, 8);

    // A zero playerState dims the text and keeps the lamps dark whatever the indicators say; the
    // time and track number are still drawn.
    const bool on = m_state.playerState != 0;
    const QColor lit(120, 255, 140);
    const QColor dim(40, 70, 48);

    // Time and track number; the colon follows the blink bit.
    QFont big(QStringLiteral("Monospace"));
    big.setStyleHint(QFont::TypeWriter);
    big.setPixelSize(44);
    big.setBold(true);
    painter.setFont(big);
    painter.setPen(on ? lit : dim);
    // In a fixed-width font a blank is as wide as the colon, so the seconds do not shift as it
    // blinks.
    const char colon = (m_state.indicators & PanelState::kBlink) ? ':' : ' ';
    const QString time = QString::asprintf("%02u%c%02u", m_state.minutes, colon, m_state.seconds);
    painter.drawText(display.adjusted(14, 6, 0, -50), Qt::AlignLeft | Qt::AlignVCenter, time);
    QFont small = big;
    small.setPixelSize(18);
    painter.setFont(small);
    painter.drawText(display.adjusted(0, 6, -14, -50), Qt::AlignRight | Qt::AlignVCenter,
                     QString::asprintf("TRACK %03u", m_state.TrackNumber()));

    // Lamps.
    QFont label = small;
    label.setPixelSize(11);
    painter.setFont(label);
    const int count = static_cast<int>(std::size(kLamps));
    // With the window 420 wide the box has 400 pixels and a slot 400 / 6 = 66; the 4 left over
    // stay empty at the right.
    const int slot = display.width() / count;
    for (int i = 0; i < count; ++i) {
        const bool lamp = on && (m_state.indicators & kLamps[i].bit);
        const QRect cell(display.left() + i * slot, display.bottom() - 44, slot, 40);
        painter.setPen(Qt::NoPen);
        painter.setBrush(lamp ? QColor(255, 170, 40) : QColor(70, 50, 30));
        painter.drawEllipse(QPoint(cell.center().x(), cell.top() + 9), 7, 7);
        painter.setPen(lamp ? lit : dim);
        painter.drawText(cell.adjusted(0, 20, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                         QString::fromLatin1(kLamps[i].label));
    }
}
