#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>

struct PanelState;

// A small window that draws the notebook's panel as the commands left it: the indicator lamps, the elapsed
// time and the track number, with the five audio keys as buttons below. The state is borrowed and read at
// each repaint; call update() after it changes. Without a key function the buttons are disabled.
class CPanelWindow : public QWidget
{
    Q_OBJECT

  public:
    using KeyFunction = std::function<void(std::uint8_t flags)>;

    CPanelWindow(const PanelState &state, KeyFunction pressKey, QWidget *parent = nullptr);

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    const PanelState &m_state;
    KeyFunction m_pressKey;
};
