#include "app/PlayerDlg.h"

#include "app/StartupMarks.h"
#include "places/WindowPlaces.h"
#include "platform/res/Resources.h"
#include "platform/system/StartupTrace.h"
#include "playlist/PlaylistDlg.h"
#include "settings/PlaybackSettings.h"
#include "slider/SkinSlider.h"
#include "widgets/Bitmap.h"
#include "widgets/PopupCloser.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShowEvent>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace
{
using Operation = void (CPlayerDlg::*)();
struct SCommand {
    int m_id;
    Operation m_operation;
};

// The message map: control id to operation. The panel keys call the same
// operations directly.
constexpr SCommand kMessageMap[] = {
    {kControlPlaylist, &CPlayerDlg::TogglePlaylist},    {kControlNext, &CPlayerDlg::NextTrack},
    {kControlPlay, &CPlayerDlg::PlayCurrent},           {kControlPower, &CPlayerDlg::PowerOff},
    {kControlMinimize, &CPlayerDlg::Minimize},          {kControlRepeatAll, &CPlayerDlg::ToggleRepeatAll},
    {kControlShuffle, &CPlayerDlg::ToggleShuffle},      {kControlEject, &CPlayerDlg::EjectAll},
    {kControlStop, &CPlayerDlg::StopTrack},             {kControlPause, &CPlayerDlg::TogglePause},
    {kControlDisplay, &CPlayerDlg::EditTrack},          {kControlPrevious, &CPlayerDlg::PreviousTrack},
    {kControlRepeatOne, &CPlayerDlg::ToggleRepeatOne},
};

constexpr int kPlaylistPosX = 100;
constexpr int kWindowPosX = 480;

SPlayerPlatform Completed(SPlayerPlatform platform)
{
    CompleteWithLinuxParts(platform);
    return platform;
}
} // namespace

CPlayerDlg::CPlayerDlg(SPlayerPlatform platform, QWidget *parent)
    : QDialog(parent), m_platform(Completed(std::move(platform))),
      m_panel(m_platform.m_version, m_platform.m_panelPorts, m_platform.m_panelDevice, m_platform.m_panelSleep, *this),
      m_playlist(new CPlaylistDlg(this, this, *m_platform.m_dialogs, m_platform.m_listFilePath)),
      m_transport(m_platform, m_playlist->Model(), m_panel, *this)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_mediaNotices.SetHandler([this](int flags) { m_transport.OnMediaNotice(flags); });
    m_transport.SetMediaNotifyTarget(&m_mediaNotices);
    const SPlaybackSettings playback = LoadPlaybackSettings(QString::fromStdString(m_platform.m_settingsPath));
    m_transport.SetGapless(playback.m_gapless);
    m_transport.SetReplayGain(playback.m_replayGain);
    m_playlist->UseSettings(QString::fromStdString(m_platform.m_settingsPath));
    m_positionTimer.setInterval(kPositionPeriodMs);
    m_tickTimer.setInterval(kTickPeriodMs);
    connect(&m_positionTimer, &QTimer::timeout, this, [this] { OnTick(kTimerPosition); });
    connect(&m_tickTimer, &QTimer::timeout, this, [this] { OnTick(kTimerTick); });
    connect(&m_failureTimer, &QTimer::timeout, this, [this] { ShowTitle(CTransport::kIdleTitle); });
    BuildControls();
    setAcceptDrops(true); // files dropped here go to the playlist
}

// The playlist window holds the file dialogs of the platform, and the volume
// readout keeps the platform's mixer open: they go before the platform does
// (child widgets would otherwise outlive it, until QWidget's destructor).
CPlayerDlg::~CPlayerDlg()
{
    m_tickTimer.stop();
    m_positionTimer.stop();
    delete m_playlist;
    delete m_volumeReadout;
    delete m_timeReadout;
}

void CPlayerDlg::BuildControls()
{
    const SDialogTemplate dialog = LoadDialogTemplate(kDialogPlayer);
    setFixedSize(dialog.m_width * kDialogUnitPixels, dialog.m_height * kDialogUnitPixels);
    // The display background lies under every other control.
    std::vector<SDialogControl> controls = dialog.m_controls;
    std::stable_partition(controls.begin(), controls.end(), [](const SDialogControl &c) { return c.m_id == kControlDisplay; });
    for (const SDialogControl &c : controls) {
        CStaticControl *control = SkinControl(c.m_id);
        if (control)
            control->setParent(this);
        else
            control = new CStaticControl(this);
        control->SetControlId(c.m_id);
        control->SetNotify(c.m_notify);
        control->setGeometry(c.m_x * kDialogUnitPixels, c.m_y * kDialogUnitPixels, c.m_width * kDialogUnitPixels,
                             c.m_height * kDialogUnitPixels);
        if (c.m_bitmapId != 0) {
            auto bitmap = std::make_unique<CBitmap>();
            if (bitmap->LoadBitmap(c.m_bitmapId))
                control->SetImage(bitmap.get());
            m_dialogBitmaps.push_back(std::move(bitmap));
        }
        control->SetText(QString::fromStdString(c.m_text));
        control->setVisible(c.m_kind != SDialogControl::Kind::Hidden);
        control->SetClickHandler([this](int id) { OnCommand(id); });
        m_controls.push_back(control);
    }
    m_titleLabel.PreSubclassWindow();
}

CStaticControl *CPlayerDlg::Control(int id) const
{
    for (CStaticControl *c : m_controls)
        if (c->Id() == id)
            return c;
    return nullptr;
}

void CPlayerDlg::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    if (QGuiApplication::windowIcon().isNull()) // the program sets it for all its windows
        setWindowIcon(LoadApplicationIcon());
    LoadSkin();
    setWindowTitle(kTitle);
    m_places = std::make_unique<CWindowPlaces>(QString::fromStdString(m_platform.m_settingsPath));
    m_places->Manage(*this, QStringLiteral("player"), {kWindowPosX, 0});
    SetUpTimeReadout();
    SetUpVolumeReadout();
    SetUpTitle();
    SetUpHints();
    m_places->Manage(*m_playlist, QStringLiteral("playlist"), {kPlaylistPosX, 0}, this);
    m_playlist->OnInitDialog();
    CPopupCloser::Watch(*this);
    CPopupCloser::Watch(*m_playlist);
    m_playlist->show();
    m_panel.Start();
    m_tickTimer.start();
    if (StartupTraced()) {
        auto *marks = new CStartupMarks(this);
        marks->MarkFirstPaint(*this, "first-paint");
        marks->MarkFirstPaint(*m_volumeReadout, "volume-shown", [this] {
            return m_volumeReadout->m_displayText.find_first_not_of(' ') != std::string::npos;
        });
        marks->MarkFirstPaint(m_titleLabel, "track-title-shown", [this] { return State().m_playing; });
    }
}

void CPlayerDlg::OnCommand(int id)
{
    for (const SCommand &command : kMessageMap) {
        if (command.m_id == id) {
            (this->*command.m_operation)();
            return;
        }
    }
}

// A press on the window itself (the display area and the title let presses
// through) moves the window once the pointer has moved a little (WindowDrag.h).
void CPlayerDlg::mousePressEvent(QMouseEvent *event)
{
    m_drag.Press(*event);
    QDialog::mousePressEvent(event);
}

// Every move over the window itself refreshes the pictures (Skin.cpp).
void CPlayerDlg::mouseMoveEvent(QMouseEvent *event)
{
    RefreshPictures();
    if (m_drag.Motion(*event)) {
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void CPlayerDlg::mouseReleaseEvent(QMouseEvent *event)
{
    m_drag.End();
    QDialog::mouseReleaseEvent(event);
}

// Enter and Escape never close the player; the player's keys run their
// operations (Keyboard.cpp).
void CPlayerDlg::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        if (OnKey(event->key(), event->modifiers(), event->isAutoRepeat()))
            event->accept();
        else
            QDialog::keyPressEvent(event);
    }
}

// Only the power button and the end of the session end the player.
void CPlayerDlg::closeEvent(QCloseEvent *event)
{
    if (m_ending)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void CPlayerDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Stay-on-top needs a window manager to keep it; without one the window
    // shown last lies on top, and the playlist window may be that one.
    if (!event->spontaneous() && m_playlist->isVisible() && frameGeometry().intersects(m_playlist->frameGeometry()))
        raise();
}

void CPlayerDlg::Minimize()
{
    showMinimized();
    m_btnMinimize.ShowUp(); // no pressed picture when the window comes back
}

void CPlayerDlg::PowerOff()
{
    if (m_ending)
        return;
    m_platform.m_clock->Sleep(std::chrono::milliseconds(100));
    m_panel.Goodbye(1);
    EndDialog();
}

void CPlayerDlg::SystemShutdown()
{
    if (m_ending)
        return;
    m_panel.Goodbye(0);
    EndDialog();
}

// Ends the player also from inside a modal dialog that one of its handlers
// opened (a file dialog): that dialog is closed, and no timer runs on.
void CPlayerDlg::EndDialog()
{
    m_ending = true;
    m_tickTimer.stop();
    m_positionTimer.stop();
    for (int i = 0; i < 16; ++i) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == this)
            break;
        modal->close();
    }
    accept();
}

void CPlayerDlg::OnTick(int timerId)
{
    if (m_ending)
        return;
    if (timerId == kTimerPosition) {
        if (m_positionTimer.interval() != kPositionPeriodMs)
            m_positionTimer.setInterval(kPositionPeriodMs); // the first tick after a rest: back to the full period
        m_transport.UpdatePosition();
    }
    AutoHideTick();
    m_panel.Tick();
    m_panel.Link().ClearKeyFlags();
    if (timerId == kTimerPosition)
        RestPositionTimerIfIdle();
    else
        EndTickTimerIfIdle();
}

// The 650 ms tick serves the playlist's countdown and the panel. With no panel link, which cannot come later,
// and the countdown over, it has nothing left to do for the rest of the program's life.
void CPlayerDlg::EndTickTimerIfIdle()
{
    if (!m_panel.Usable() && !m_transport.AutoHideCounting())
        m_tickTimer.stop();
}

// While paused the position is not read, and with no panel link and the playlist's countdown over, a tick
// of the position timer has nothing left to do: it only woke the machine once a second. The timer stops
// until the pause ends, and then picks up the beat it had, so that the position shows when it would have.
void CPlayerDlg::RestPositionTimerIfIdle()
{
    const SPlayerState &s = State();
    if (!s.m_paused || m_panel.Usable() || m_transport.AutoHideCounting() || !m_positionTimer.isActive())
        return;
    m_positionTimer.stop();
    m_positionResting = true;
    m_positionRestingSince.start();
}

void CPlayerDlg::WakePositionTimer()
{
    if (!m_positionResting || State().m_paused)
        return;
    m_positionResting = false;
    if (!State().m_playing)
        return;
    const qint64 intoBeat = m_positionRestingSince.elapsed() % kPositionPeriodMs;
    m_positionTimer.start(static_cast<int>(kPositionPeriodMs - intoBeat));
}

void CPlayerDlg::TogglePlaylist()
{
    if (m_transport.EndAutoHide())
        m_playlist->setWindowTitle(CPlaylistDlg::kCaption);
    const bool show = !State().m_playlistShown;
    m_playlist->setVisible(show);
    m_transport.SetPlaylistShown(show);
}

void CPlayerDlg::AutoHideTick()
{
    const CTransport::SAutoHideStep step = m_transport.AutoHideTick();
    switch (step.m_action) {
    case CTransport::SAutoHideStep::EAction::Hide:
        m_playlist->hide();
        m_playlist->setWindowTitle(CPlaylistDlg::kCaption);
        break;
    case CTransport::SAutoHideStep::EAction::Count:
        m_playlist->setWindowTitle(QStringLiteral("Kestrofon List Auto-Hide --> %1").arg(step.m_secondsLeft));
        break;
    case CTransport::SAutoHideStep::EAction::None:
        break;
    }
}

CPlaylistModel &CPlayerDlg::Playlist()
{
    return m_playlist->Model();
}
