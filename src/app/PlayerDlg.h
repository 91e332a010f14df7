#pragma once
// The player window: a frameless strip of bitmaps that holds all of the
// player's state and runs its operations. Its operations are split by concern:
// PlayerDlg.cpp (set-up, commands, window behaviour, the end), PlaybackEngine.cpp
// (media commands), Transport.cpp (transport and play modes), Tick.cpp (timers
// and position), panel/PlayerPanelIndicators.cpp and panel/PlayerPanelKeys.cpp.
//
// Everything runs on the GUI thread. The state members are public: the
// playlist window and the widgets read and write them as the player's own
// parts, and tests inspect them.

#include "app/PlayerPlatform.h"
#include "desktop/PlayerNotices.h"
#include "panel/PanelLink.h"
#include "trackinfo/TrackInfo.h"

#include <QDialog>
#include <QTimer>

#include <array>
#include <memory>
#include <string>
#include <vector>

class CBitmapStatic;
class CPlaylistDlg;
class CPlaylistModel;

class CPlayerDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTimerPosition = 0;
    static constexpr int kTimerTick = 1;
    static constexpr int kTickPeriodMs = 650;
    static constexpr int kPositionPeriodMs = 1000;
    static constexpr const char *kTitle = "Kestrofon";
    static constexpr int kStatusReplySize = 1024;
    static constexpr int kTimeControl = 1017;
    static constexpr int kTitleControl = 1018;

    explicit CPlayerDlg(SPlayerPlatform platform, QWidget *parent = nullptr);
    ~CPlayerDlg() override;

    // The window's set-up, run once before it is first shown (exec or show).
    void OnInitDialog();
    // A command of the message map (a control's click, or the panel keys).
    void OnCommand(int id);

    // Window
    void ShowTitle(const std::string &text);
    void Minimize();
    void PowerOff();
    void SystemShutdown();

    // Media commands
    void CloseTrack();
    void OpenTrack(const std::string &path);
    void PlayFrom(int offsetMs);
    void BeginTracking();
    int StartOffset() const;
    std::string SeekCommand(double seconds) const;
    double ReadStatusMs(const char *query);

    // Transport and play modes
    void PlayCurrent();
    void StartCurrent();
    void NextTrack();
    void PreviousTrack();
    void StopTrack();
    void TogglePause();
    void ToggleRepeatOne();
    void ToggleRepeatAll();
    void ToggleShuffle();
    void PickRandom(int count);
    void AdvanceAtEnd();
    void EjectAll();
    void EditTrack();
    void TogglePlaylist();

    // Track information
    void LoadTrackInfo(const std::string &path);

    // Timers and position
    void OnTick(int timerId);
    void UpdatePosition();
    static std::string ElapsedText(int minutes, int seconds);
    void ShowElapsed(const std::string &text);
    void StartPositionTimer();
    void StopPositionTimer();
    bool PositionTimerActive() const { return m_positionTimer.isActive(); }
    bool TickTimerActive() const { return m_tickTimer.isActive(); }
    bool Ending() const { return m_ending; }

    // Panel indicators and keys
    bool PanelUsable() const;
    void PanelSend(int command, int data);
    void SendIndicators();
    void IndicatePlaying();
    void SendPanelStatus(int minutes, int seconds);
    void ResetPanelTime();
    void PanelStartup();
    void PanelGoodbye(int portData);
    void PanelTick();
    void DispatchPanelKeys();

    // The playlist window's auto-hide countdown (a tick step).
    void AutoHideTick();
    // The playlist model, selecting and reading entries as the player does.
    CPlaylistModel &Playlist();
    void RedrawList();

    CPlaylistDlg *PlaylistWindow() const { return m_playlist; }
    CBitmapStatic *Control(int id) const;
    SPlayerPlatform &Platform() { return m_platform; }

    // --- Desktop notices: changes the desktop must hear of (desktop/) ---
    void SetNotices(IPlayerNotices *notices) { m_notices = notices; }
    void Notify(IPlayerNotices::EChange change)
    {
        if (m_notices)
            m_notices->OnPlayerChange(change);
    }
    // --- Seek and volume steps (the readouts' operations) ---
    // Plays the open track from seconds, as a release of the time readout does.
    void SeekTo(double seconds);
    // Moves the master volume by notches, as the volume readout does.
    void StepVolume(int notches);
    // --- end ---

    // State
    int m_elapsedMin = 0;
    int m_elapsedSec = 0;
    int m_pickedIndex = 0;
    int m_repeatOne = 0;
    int m_playing = 0;
    std::string m_currentPath;
    int m_shuffle = 0;
    int m_paused = 0;
    int m_repeatAll = 0;
    int m_playlistShown = 0;
    int m_shufflePos = 0;
    int m_shuffleReady = 0;
    std::vector<int> m_shuffleOrder; // one place per entry, built at the first pick
    float m_trackLength = 0.0f;
    std::string m_elapsedText; // the last position's text, empty when cleared (shown by the time readout)

    // Track information of the current track
    CTrackInfo m_info;

    // Panel
    CPanelLink m_panel;
    int m_blinkOn = 0;
    int m_indicators = 0;
    int m_refreshTick = 0;
    int m_modeStep = 0;

    // Playlist window
    int m_autoHideCount = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void BuildControls();
    void EndDialog();
    void CopyEntryText(int index);

    SPlayerPlatform m_platform;
    std::vector<CBitmapStatic *> m_controls; // owned by the window as its children
    CPlaylistDlg *m_playlist = nullptr;      // a child window, made at construction, deleted with this one
    QTimer m_positionTimer;
    QTimer m_tickTimer;
    bool m_initialised = false;
    bool m_ending = false;
    IPlayerNotices *m_notices = nullptr; // not owned; null when nothing listens
};
