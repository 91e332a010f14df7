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
#include "playlist/PlaylistHost.h"
#include "trackinfo/TrackInfo.h"
#include "widgets/ScrollLabel.h"
#include "widgets/SkinButton.h"
#include "widgets/SkinImage.h"

#include <QDialog>
#include <QTimer>

#include <array>
#include <memory>
#include <string>
#include <vector>

class CBitmap;
class CStaticControl;
class CPlaylistDlg;
class CSkinSlider;
class CWindowPlaces;
class CPlaylistModel;

class CPlayerDlg : public QDialog, public IPlaylistHost {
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
    // LoadTrackInfo and OpenTrack at once: the frame walk for the track's
    // information runs on a thread of its own while the media service opens
    // the file, which scans the same frames.
    void LoadTrackInfoWhileOpening(const std::string &path);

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
    // The control of the dialog table with this id (a skin widget or a plain
    // placeholder); null for an unknown id.
    CStaticControl *Control(int id) const;
    SPlayerPlatform &Platform() { return m_platform; }

    // ---- Desktop fit: the keyboard (Keyboard.cpp) and the windows' places ----
    // A key pressed on the player window: true when it is one of the player's
    // keys, whose operation then ran (the same one as its button's).
    bool OnKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);
    // Seeks deltaSeconds from the current position, kept within the track;
    // nothing while no track is open.
    void SeekBy(double deltaSeconds);
    // The remembered places of this window and the playlist window (made by
    // OnInitDialog, which puts both windows in them).
    CWindowPlaces *Places() const { return m_places.get(); }
    // ---- end of desktop fit ----

    // --- Desktop notices: changes the desktop must hear of (desktop/) ---
    void SetNotices(IPlayerNotices *notices) { m_notices = notices; }
    void Notify(IPlayerNotices::EChange change)
    {
        if (m_notices)
            m_notices->OnPlayerChange(change);
    }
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

    // ---- Skin (Skin.cpp): the widgets bound to the dialog's controls ----
    void LoadSkin();
    void SetUpTitle();
    void RefreshPictures();
    // The skin widget bound to a control id, null for the plain controls.
    CStaticControl *SkinControl(int id);

    CSkinImage m_imgRepeatOne;
    CSkinButton m_display;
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
    // ---- end of skin ----
    // ---- Readouts (Readouts.cpp): the time readout that seeks and the volume
    // readout that sets the master volume, made at the window's set-up over
    // the placeholders 1017 and 1042. ----
    static constexpr int kVolumeControl = 1042;
    void SetUpTimeReadout();
    void SetUpVolumeReadout();
    // Track starts accept seek drags; the stop refuses them.
    void AllowSeekDrag(bool allowed);
    // The range becomes 0 to the track's length, the value 0.
    void PrepareTimeReadout();
    // The position's value for the bar; the text follows with ShowElapsed.
    void ShowPositionOnReadout(double positionMs);
    // Seeks the playing track to whole seconds, as a release on the time
    // readout does (also ending a pause); nothing while no track plays.
    void SeekTo(double seconds);
    // Moves the master volume by notches of 1/32 of its range and shows it.
    void StepVolume(int notches);
    // The end test of the position update: (position + 1 ms) reaches the
    // length; exact in milliseconds for lengths of 32768 s and more, where the
    // 32-bit length rounds by more than the margin.
    static bool TrackEnded(double positionMs, double lengthMs, float lengthSeconds);
    CSkinSlider *m_timeReadout = nullptr;   // children of the window
    CSkinSlider *m_volumeReadout = nullptr;
    double m_trackLengthMs = 0.0;           // the length reply, beside m_trackLength
    // ---- end of readouts ----
    // --- The playlist window's side of the player (PlaylistHostImpl.cpp),
    // the drops of files (PlayerDrop.cpp), the Edit Track dialog and its
    // double click on the display (EditTrack.cpp), the scrolling title.
    void SetPlaylistShown(int shown) override;
    void SetCurrentPath(const std::string &path) override;
    void ReleasePlaylistButton() override;
    // Restores the display image after the Edit Track dialog.
    void ShowDisplayNormal();
    // The display area, in window pixels, from the window's table.
    static QRect DisplayRect();
    std::string m_scrollTitle; // the title shown while the current track plays
    // --- end of the playlist window's block

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // The player comes up above the playlist window where the two overlap.
    void showEvent(QShowEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void BuildControls();
    void EndDialog();
    void CopyEntryText(int index);

    SPlayerPlatform m_platform;
    // The dialog's controls (plain ones are owned as children) and the
    // pictures its table gives them at the start.
    std::vector<CStaticControl *> m_controls;
    std::vector<std::unique_ptr<CBitmap>> m_dialogBitmaps;
    CPlaylistDlg *m_playlist = nullptr;      // a child window, made at construction, deleted with this one
    std::unique_ptr<CWindowPlaces> m_places;
    QTimer m_positionTimer;
    QTimer m_tickTimer;
    bool m_initialised = false;
    bool m_ending = false;
    QPoint m_pressAt{-1, -1}; // where a press that may start a window move began
    IPlayerNotices *m_notices = nullptr; // not owned; null when nothing listens
};
