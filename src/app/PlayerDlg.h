#pragma once
// The player window: a frameless strip of skin bitmaps over the player's
// rules. The window owns, in this order of reading:
//   - the platform bundle (media service, mixer, panel ports, dialogs, clock);
//   - the panel presenter (panel/), which owns the panel link;
//   - the playlist window, a child made at construction, holding the playlist;
//   - the transport rules (CTransport), which own the player's state;
//   - the skin widgets, the two readouts and the timers.
// Its operations are split by concern: PlayerDlg.cpp (set-up, the message map,
// the ticks, window behaviour, the end), Skin.cpp (the widgets and their
// pictures), Readouts.cpp (time and volume readouts), Keyboard.cpp (keys),
// EditTrack.cpp (the dialog and the display's double click), PlayerDrop.cpp
// (dropped files), PlayerHosts.cpp (what the playlist window, the transport
// rules and the panel ask of the window).
//
// Everything runs on the GUI thread. The state is read through State() and
// changed only by the operations below, which the buttons, keys, panel keys
// and the desktop all call.

#include "app/MediaNotices.h"
#include "app/PlayerNotices.h"
#include "app/PlayerPlatform.h"
#include "app/PlayerState.h"
#include "app/Transport.h"
#include "app/TransportView.h"
#include "app/WindowDrag.h"
#include "panel/PanelPlayer.h"
#include "panel/PanelPresenter.h"
#include "platform/res/ResourceIds.h"
#include "playlist/PlaylistHost.h"
#include "widgets/ScrollLabel.h"
#include "widgets/SkinButton.h"
#include "widgets/SkinImage.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

class CBitmap;
class QHelpEvent;
class CStaticControl;
class CPlaylistDlg;
class CPlaylistModel;
class CSkinSlider;
class CWindowPlaces;

class CPlayerDlg : public QDialog, private IPlaylistHost, private ITransportView, private IPanelPlayer
{
    Q_OBJECT
  public:
    static constexpr int kTimerPosition = 0;
    static constexpr int kTimerTick = 1;
    static constexpr int kTickPeriodMs = 650;
    static constexpr int kPositionPeriodMs = 1000;
    static constexpr const char *kTitle = "Kestrofon";

    explicit CPlayerDlg(SPlayerPlatform platform, QWidget *parent = nullptr);
    ~CPlayerDlg() override;

    // ---- Set-up and commands ----
    // The window's set-up, run once before it is first shown (exec or show).
    void OnInitDialog();
    // A command of the message map: a control's click, by its id.
    void OnCommand(int id);
    // A timer's tick: the position (1 s, while a track is open), then the
    // playlist window's countdown and the panel (650 ms, always).
    void OnTick(int timerId);
    // A key on the window: true when it was one of the player's keys, whose
    // operation then ran (the same one as its button's).
    bool OnKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);
    // The key that runs a control's command ("X"), empty when none does; and
    // the control's tooltip: what it does, and that key.
    static QString KeyFor(int command);
    static QString Hint(int id);

    // ---- The player's operations ----
    const SPlayerState &State() const { return m_transport.State(); }
    void PlayCurrent() override { m_transport.PlayCurrent(); }
    void NextTrack() { m_transport.NextTrack(); }
    void PreviousTrack() { m_transport.PreviousTrack(); }
    void StopTrack() { m_transport.StopTrack(); }
    void TogglePause() { m_transport.TogglePause(); }
    void ToggleRepeatOne() { m_transport.ToggleRepeatOne(); }
    void ToggleRepeatAll() { m_transport.ToggleRepeatAll(); }
    void ToggleShuffle() { m_transport.ToggleShuffle(); }
    void EjectAll() { m_transport.EjectAll(); }
    void SeekTo(double seconds) { m_transport.SeekTo(seconds); }
    void SeekBy(double deltaSeconds) { m_transport.SeekBy(deltaSeconds); }
    double PositionMs() { return m_transport.PositionMs(); }
    // Moves the master volume by notches of 1/32 of its range and shows it.
    void StepVolume(int notches);
    // The Edit Track dialog, while a track plays.
    void EditTrack();
    void TogglePlaylist();
    void Minimize();
    void PowerOff();
    void SystemShutdown();
    void ShowTitle(const std::string &text) override;
    void ShowFailure(const std::string &text) override;

    // ---- Parts, for the desktop and the tests ----
    CTransport &Transport() { return m_transport; }
    CPanelPresenter &Panel() { return m_panel; }
    CPlaylistModel &Playlist();
    CPlaylistDlg *PlaylistWindow() const { return m_playlist; }
    SPlayerPlatform &Platform() { return m_platform; }
    // The remembered places of both windows (made by OnInitDialog).
    CWindowPlaces *Places() const { return m_places.get(); }
    // The control of the dialog table with this id (a skin widget or a plain
    // placeholder); null for an unknown id.
    CStaticControl *Control(int id) const;
    CSkinButton &Button(EControlId id);
    CSkinImage &ModeImage(EControlId id);
    CScrollLabel &TitleLabel() { return m_titleLabel; }
    CSkinSlider *TimeReadout() const { return m_timeReadout; }
    CSkinSlider *VolumeReadout() const { return m_volumeReadout; }
    bool PositionTimerActive() const { return m_positionTimer.isActive(); }
    // The position timer rests: paused, with nothing for its ticks to do.
    bool PositionTimerResting() const { return m_positionResting; }
    int PositionTimerInterval() const { return m_positionTimer.interval(); }
    bool TickTimerActive() const { return m_tickTimer.isActive(); }
    bool Ending() const override { return m_ending; }
    // The one listener to changes the desktop must hear of; null for none.
    void SetNotices(IPlayerNotices *notices) { m_notices = notices; }
    // The display area, in window pixels, from the window's table.
    static QRect DisplayRect();

  protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // The player comes up above the playlist window where the two overlap.
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

  private:
    // ---- What the transport rules ask of the window (PlayerHosts.cpp) ----
    void ShowElapsed(const std::string &text) override;
    void ShowPosition(double positionMs) override;
    void PrepareTimeReadout(float lengthSeconds) override;
    void AllowSeekDrag(bool allowed) override;
    void StartPositionTimer() override;
    void StopPositionTimer() override;
    void RedrawList() override;
    void ModeRefused(EMode mode) override;
    bool AddFiles() override;
    void Notify(IPlayerNotices::EChange change) override;
    // ---- What the panel asks of the player (PlayerHosts.cpp) ----
    SFlags PanelFlags() const override;
    int PanelTrackNumber() const override;
    void RunPanelCommand(EKeyCommand command) override;
    void ToggleModeImage(EKeyCommand mode) override;
    void RefreshPictures() override;
    void RepaintPictures() override;
    // ---- What the playlist window asks of the player (PlayerHosts.cpp) ----
    void SetPlaylistShown(int shown) override;
    void SetCurrentPath(const std::string &path) override;
    void ReleasePlaylistButton() override;
    bool Gapless() const override { return State().m_gapless; }
    void SetGapless(bool on) override;
    bool PlayerKey(int key, int modifiers, bool autoRepeat) override;
    SReplayGainSetting ReplayGain() const override { return State().m_replayGain; }
    void SetReplayGain(const SReplayGainSetting &setting) override;

    // ---- Set-up (PlayerDlg.cpp, Skin.cpp, Readouts.cpp) ----
    void BuildControls();
    void LoadSkin();
    void SetUpTitle();
    void SetUpTimeReadout();
    void SetUpVolumeReadout();
    void SetUpHints();
    bool ShowHint(QHelpEvent *event);
    // The skin widget bound to a control id, null for the plain controls.
    CStaticControl *SkinControl(int id);
    void AutoHideTick();
    // Stops the position timer while its ticks would do nothing (see OnTick), and brings it back to its
    // beat when the pause ends.
    void RestPositionTimerIfIdle();
    void WakePositionTimer();
    void EndTickTimerIfIdle();
    // Ends the dialog, from inside a modal dialog of its own too.
    void EndDialog();

    // Declared before the platform: it outlives the media service that notifies it.
    CMediaNoticePoster m_mediaNotices;
    SPlayerPlatform m_platform;
    CPanelPresenter m_panel;
    CPlaylistDlg *m_playlist = nullptr; // a child window, deleted with this one
    CTransport m_transport;

    // The skin: the widgets bound to the dialog's controls.
    CSkinImage m_imgRepeatOne;
    CSkinButton m_display; // the display area; presses pass through to the window
    CScrollLabel m_titleLabel;
    CSkinImage m_imgShuffle;
    CSkinImage m_imgRepeatAll;
    CSkinImage m_imgList;
    CSkinButton m_btnMinimize;
    CSkinButton m_btnPower;
    CSkinButton m_btnEject;
    CSkinButton m_btnNext;
    CSkinButton m_btnStop;
    CSkinButton m_btnPrev;
    CSkinButton m_btnPause;
    CSkinButton m_btnPlay;
    // Every control of the table (plain ones are owned as children), and the
    // pictures the table gives them at the start.
    std::vector<CStaticControl *> m_controls;
    std::vector<std::unique_ptr<CBitmap>> m_dialogBitmaps;
    // The readouts over the placeholders 1017 and 1042; children of the window.
    CSkinSlider *m_timeReadout = nullptr;
    CSkinSlider *m_volumeReadout = nullptr;

    std::unique_ptr<CWindowPlaces> m_places;
    QTimer m_positionTimer;
    QTimer m_tickTimer;
    // Ends a failure shown in the title (the player has stopped); a title
    // shown meanwhile stops it.
    QTimer m_failureTimer;
    bool m_positionResting = false;
    QElapsedTimer m_positionRestingSince; // from the last tick before the rest
    bool m_initialised = false;
    bool m_ending = false;
    CWindowDrag m_drag{*this};           // moves by a press on the window itself
    IPlayerNotices *m_notices = nullptr; // not owned
};
