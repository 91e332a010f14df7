/*
 * Turns player state into panel commands, and panel key flags into player commands. Start must
 * come first, as it chooses and opens the link; Tick then drives everything, sending a refresh
 * every fourth call before it reads and dispatches the keys. Sends pass through Send, which queues
 * them while a CBurst lives and otherwise hands them straight to the link. The player's flags are
 * asked for anew when needed, while the blink bit, the last time sent and the mode step are kept
 * here.
 */
#include "panel/PanelPresenter.h"

#include <utility>

using EKey = IPanelPlayer::EKeyCommand;

// The player is held by reference and must outlive the presenter. Nothing is opened here; that is
// left to Start.
CPanelPresenter::CPanelPresenter(CPanelLink::VersionRecord version, std::shared_ptr<CPortAccess> ports,
                                 std::shared_ptr<CPanelDevice> device, CPanelLink::SleepFunction sleep,
                                 IPanelPlayer &player)
    : m_link(std::move(ports), std::move(device), version, std::move(sleep)), m_player(player)
{
}

CPanelPresenter::CBurst::~CBurst()
{
    // Bursts nest: Startup's holds the one in ResetTime, and only the end of the outer one, at
    // depth 0, sends the queue.
    if (--m_presenter.m_burstDepth > 0 || m_presenter.m_queued.empty())
        return;
    const std::vector<CPanelLink::SSend> sends = std::move(m_presenter.m_queued);
    m_presenter.m_queued.clear();
    m_presenter.m_link.SendAll(sends);
}

void CPanelPresenter::Start()
{
    // Open branches on the port mode that DetectSystem sets, and Startup needs the result of Open.
    m_link.DetectSystem();
    m_link.Open();
    Startup();
}

// Keys pressed before the start are dropped.
void CPanelPresenter::Startup()
{
    if (!Usable())
        return;
    if (m_link.m_portMode) {
        m_link.PortClearKeys();
    } else {
        // Tick reads the keys again before it dispatches, so flags found here run no command. The
        // read also lets the link learn which key register answers.
        m_link.DriverReadKeys();
        m_link.DriverClearKeys();
    }
    CBurst burst(*this);
    Send(kPanelPlayerState, 3);
    Send(kPanelDisplay, 1);
    SendIndicators();
    ResetTime();
}

void CPanelPresenter::Goodbye(int portData)
{
    {
        // The inner block ends the burst, and so sends the queue, before the link is closed.
        CBurst burst(*this);
        Send(kPanelGoodbye, 0);
        Send(kPanelPlayerState, m_link.m_portMode ? portData : 0);
    }
    m_link.Close();
}

void CPanelPresenter::Send(EPanelCommand command, int data)
{
    if (!Usable())
        return;
    // Both values are cut to their low byte, so a larger number must be split by the caller, as
    // SendStatus does with the track number.
    const CPanelLink::SSend send{static_cast<std::uint8_t>(command), static_cast<std::uint8_t>(data)};
    if (m_burstDepth > 0)
        m_queued.push_back(send);
    else
        m_link.SendAll({&send, 1});
}

int CPanelPresenter::IndicatorByte(const IPanelPlayer::SFlags &flags, bool blinkOn)
{
    // Stopped wins over paused, so the paused bit needs both flags set. Playing with shuffle on
    // and the blink bit set gives 0x10 + 0x20 + 0x40 = 0x70.
    const int play = !flags.m_playing ? kStoppedBit : flags.m_paused ? kPausedBit : kPlayingBit;
    return play | (flags.m_repeatAll ? kRepeatAllBit : 0) | (flags.m_repeatOne ? kRepeatOneBit : 0) |
           (flags.m_shuffle ? kShuffleBit : 0) | (blinkOn ? kBlinkBit : 0);
}

int CPanelPresenter::Indicators() const
{
    return Usable() ? IndicatorByte(m_player.PanelFlags(), m_blinkOn) : 0;
}

void CPanelPresenter::SendIndicatorsFor(const IPanelPlayer::SFlags &flags)
{
    if (Usable())
        Send(kPanelIndicators, IndicatorByte(flags, m_blinkOn));
}

void CPanelPresenter::SendIndicators()
{
    SendIndicatorsFor(m_player.PanelFlags());
}

void CPanelPresenter::IndicatePlaying()
{
    // Only this copy is changed. The paused flag must be cleared too, or IndicatorByte would
    // choose the paused bit.
    IPanelPlayer::SFlags flags = m_player.PanelFlags();
    flags.m_playing = true;
    flags.m_paused = false;
    SendIndicatorsFor(flags);
}

void CPanelPresenter::IndicateStopped()
{
    IPanelPlayer::SFlags flags = m_player.PanelFlags();
    flags.m_playing = false;
    flags.m_paused = false;
    SendIndicatorsFor(flags);
}

void CPanelPresenter::SendStatus(int minutes, int seconds)
{
    // Kept even without a usable link, since the refresh in Tick sends these values again.
    m_elapsedMin = minutes;
    m_elapsedSec = seconds;
    if (!Usable())
        return;
    const int n = m_player.PanelTrackNumber();
    CBurst burst(*this);
    Send(kPanelSeconds, seconds);
    Send(kPanelMinutes, minutes);
    // Flipped before the indicators go out, so each call shows the opposite blink state to the one
    // before.
    m_blinkOn = !m_blinkOn;
    SendIndicators();
    if (n < 100) {
        Send(kPanelTrackLow, n);
        Send(kPanelTrackHigh, 0);
    } else if (n < 1000) {
        // The number goes out as two bytes: track 300 is low 44 and high 1, as 256 + 44 = 300.
        // From 1000 on neither is sent.
        Send(kPanelTrackLow, n % 256);
        Send(kPanelTrackHigh, n / 256);
    }
}

void CPanelPresenter::ResetTime()
{
    if (!Usable())
        return;
    CBurst burst(*this);
    Send(kPanelSeconds, 0);
    Send(kPanelMinutes, 0);
    // With the bit already on, the indicator byte is not sent again.
    if (!m_blinkOn) {
        m_blinkOn = true;
        SendIndicators();
    }
}

void CPanelPresenter::Tick()
{
    ++m_refreshTick;
    if (!Usable())
        return;
    if (m_refreshTick == 4) {
        // The burst ends with this block, so the refresh has gone to the link before the keys are
        // read.
        CBurst burst(*this);
        Send(kPanelPlayerState, 1);
        Send(kPanelDisplay, 1);
        SendIndicators();
        // While stopped this also sets the stored time to 0:00.
        if (!m_player.PanelFlags().m_playing)
            SendStatus(0, 0);
        else
            SendStatus(m_elapsedMin, m_elapsedSec);
        m_refreshTick = 0;
    }
    m_link.ReadKeys();
    DispatchKeys();
}

void CPanelPresenter::AllModesOff()
{
    // The mode commands work as toggles, so each is run only for a mode that is on. The flags are
    // asked for again each time, in case a command changed them.
    if (m_player.PanelFlags().m_shuffle)
        m_player.RunPanelCommand(EKey::Shuffle);
    if (m_player.PanelFlags().m_repeatAll)
        m_player.RunPanelCommand(EKey::RepeatAll);
    if (m_player.PanelFlags().m_repeatOne)
        m_player.RunPanelCommand(EKey::RepeatOne);
}

// A mode flips, and its image with it.
void CPanelPresenter::ToggleMode(EKey mode)
{
    m_player.RunPanelCommand(mode);
    m_player.ToggleModeImage(mode);
}

void CPanelPresenter::DispatchKeys()
{
    const int flags = m_link.KeyFlags();
    if (flags & kPanelKeyPlay) {
        // One snapshot decides between pause and play, so a single press cannot do both.
        const IPanelPlayer::SFlags state = m_player.PanelFlags();
        if (state.m_playing)
            m_player.RunPanelCommand(EKey::Pause);
        else if (!state.m_paused)
            m_player.RunPanelCommand(EKey::Play);
    }
    // Several keys may be set in one tick and are handled in this fixed order. The flags are read
    // afresh here, so the stop key sees what the play key just did.
    if ((flags & kPanelKeyStop) && m_player.PanelFlags().m_playing)
        m_player.RunPanelCommand(EKey::Stop);
    if (flags & kPanelKeyNext)
        m_player.RunPanelCommand(EKey::Next);
    if (flags & kPanelKeyPrevious)
        m_player.RunPanelCommand(EKey::Previous);
    // Runs on every dispatch, key or no key, and before the mode step, whose image flips are then
    // painted by RepaintPictures.
    m_player.RefreshPictures();
    if (!(flags & kPanelKeyMode))
        return;
    // The mode key walks: shuffle; shuffle and repeat one; shuffle and repeat
    // list; repeat list; repeat one; no mode.
    switch (m_modeStep) {
    // Both repeat modes go off first, so that shuffle stands alone. The step is a counter of its
    // own and is not worked out from the modes that are on.
    case 0:
        if (m_player.PanelFlags().m_repeatOne)
            m_player.RunPanelCommand(EKey::RepeatOne);
        if (m_player.PanelFlags().m_repeatAll)
            m_player.RunPanelCommand(EKey::RepeatAll);
        ToggleMode(EKey::Shuffle);
        m_modeStep = 1;
        break;
    case 1:
        // Shuffle is not touched in this step or the next, so it carries over from step 0.
        if (m_player.PanelFlags().m_repeatAll)
            m_player.RunPanelCommand(EKey::RepeatAll);
        ToggleMode(EKey::RepeatOne);
        m_modeStep = 2;
        break;
    case 2:
        if (m_player.PanelFlags().m_repeatOne)
            m_player.RunPanelCommand(EKey::RepeatOne);
        ToggleMode(EKey::RepeatAll);
        m_modeStep = 3;
        break;
    case 3:
        // Shuffle has to go as well from here on, leaving one repeat mode by itself.
        AllModesOff();
        ToggleMode(EKey::RepeatAll);
        m_modeStep = 4;
        break;
    case 4:
        AllModesOff();
        ToggleMode(EKey::RepeatOne);
        m_modeStep = 5;
        break;
    // Step 5 ends the walk: all modes off, and the next press starts again with shuffle.
    default:
        AllModesOff();
        m_modeStep = 0;
        break;
    }
    m_player.RepaintPictures();
}
