#pragma once
// The player on the notebook's panel: it owns the panel link and what the
// panel shows (the indicator byte, the elapsed time and track number), sends
// the start-up, refresh and good-bye sequences, and turns the panel keys into
// the player's operations (the mode key walks through the play modes). The
// indicator byte is worked out from the player's flags at every send, with the
// blink bit the presenter keeps, so it cannot come apart from the player's
// state. Without a usable link nothing is sent. Window thread only; no widgets.

#include "panel/PanelLink.h"
#include "panel/PanelPlayer.h"
#include "platform/ports/EcPorts.h"

#include <vector>

class CPanelPresenter
{
  public:
    // The indicator byte's bits: one of the three play bits, one bit per mode
    // that is on, and the blink bit.
    static constexpr int kStoppedBit = 0x04;
    static constexpr int kPausedBit = 0x08;
    static constexpr int kPlayingBit = 0x10;
    static constexpr int kRepeatAllBit = 0x01;
    static constexpr int kRepeatOneBit = 0x02;
    static constexpr int kShuffleBit = 0x20;
    static constexpr int kBlinkBit = 0x40;

    CPanelPresenter(CPanelLink::VersionRecord version, std::shared_ptr<CPortAccess> ports,
                    std::shared_ptr<CPanelDevice> device, CPanelLink::SleepFunction sleep, IPanelPlayer &player);

    // Detects the system, opens the link and sends the start-up sequence.
    void Start();
    // The good-bye sequence (portData for the port link's last state), then
    // the link closes.
    void Goodbye(int portData);

    // The indicator byte for the player's flags and the blink bit.
    static int IndicatorByte(const IPanelPlayer::SFlags &flags, bool blinkOn);

    bool Usable() const { return m_link.Usable(); }
    void Send(EPanelCommand command, int data);
    // The indicator byte for the player's flags as they are.
    void SendIndicators();
    // The indicator byte with the player already playing, or already stopped: a start or a stop sends it
    // before its work is done and the player's flags follow.
    void IndicatePlaying();
    void IndicateStopped();
    // The elapsed time and the current track's number, with a blink.
    void SendStatus(int minutes, int seconds);
    // 0:00 on the panel, the blink bit on.
    void ResetTime();
    // The panel's share of a 650 ms tick: a refresh every fourth tick, then
    // the keys read and dispatched.
    void Tick();
    void DispatchKeys();

    // The indicator byte the panel is given; 0 without a usable link, as nothing is shown then.
    int Indicators() const;
    int RefreshTick() const { return m_refreshTick; }
    int ModeStep() const { return m_modeStep; }
    bool BlinkOn() const { return m_blinkOn; }
    int ElapsedMinutes() const { return m_elapsedMin; }
    int ElapsedSeconds() const { return m_elapsedSec; }
    CPanelLink &Link() { return m_link; }

  private:
    // Sends made while one lives go to the link together, in their order, when the outermost one ends: the
    // link then makes them as one run, with fewer round trips to the panel's daemon. Nothing is read from the
    // panel in between, so only their timing changes, by microseconds.
    class CBurst
    {
      public:
        explicit CBurst(CPanelPresenter &presenter) : m_presenter(presenter) { ++m_presenter.m_burstDepth; }
        ~CBurst();
        CBurst(const CBurst &) = delete;
        CBurst &operator=(const CBurst &) = delete;

      private:
        CPanelPresenter &m_presenter;
    };

    void Startup();
    void AllModesOff();
    void ToggleMode(IPanelPlayer::EKeyCommand mode);
    void SendIndicatorsFor(const IPanelPlayer::SFlags &flags);

    CPanelLink m_link;
    IPanelPlayer &m_player;
    bool m_blinkOn = false;
    int m_refreshTick = 0; // 0..3; the fourth tick refreshes
    int m_modeStep = 0;    // where the mode key's walk stands, 0..5
    // The last time sent, which the refresh sends again (0:00 while stopped).
    int m_elapsedMin = 0;
    int m_elapsedSec = 0;
    int m_burstDepth = 0;
    std::vector<CPanelLink::SSend> m_queued;
};
