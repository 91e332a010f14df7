// The player window's keys: the classic layout of skinned players (z x c v b
// for previous, play, pause, stop and next), Space, the arrows for seeking and
// the master volume, and the mode and window keys. A key runs the very
// operation its button runs, refusals included, so the panel, the pictures and
// the list follow as for a click. Keys with Ctrl, Alt or Meta are not ours.
#include "app/PlayerDlg.h"
#include "playlist/PlaylistDlg.h"

#include "widgets/SkinImage.h"

#include <QKeySequence>

#include <algorithm>

namespace
{
constexpr double kSeekStepSeconds = 5.0;

struct SKey {
    int m_key;
    int m_command;                  // the button's command, or 0 ...
    void (*m_action)(CPlayerDlg &); // ... for an operation of the keyboard's own
    bool m_repeats;                 // acts again while held down
};

// Playing: pause; paused: resume; stopped: play.
void PlayOrPause(CPlayerDlg &player)
{
    player.OnCommand(player.State().m_playing ? kControlPause : kControlPlay);
}

constexpr SKey kKeys[] = {
    {Qt::Key_Z, kControlPrevious, nullptr, false}, // previous
    {Qt::Key_X, kControlPlay, nullptr, false}, // play
    {Qt::Key_C, kControlPause, nullptr, false}, // pause
    {Qt::Key_V, kControlStop, nullptr, false}, // stop
    {Qt::Key_B, kControlNext, nullptr, false}, // next
    {Qt::Key_L, kControlPlaylist, nullptr, false}, // show or hide the playlist window
    {Qt::Key_R, kControlRepeatAll, nullptr, false}, // repeat list
    {Qt::Key_T, kControlRepeatOne, nullptr, false}, // repeat one
    {Qt::Key_S, kControlShuffle, nullptr, false}, // shuffle
    {Qt::Key_I, kControlDisplay, nullptr, false}, // the Edit Track dialog
    {Qt::Key_J, 0, [](CPlayerDlg &p) { if (auto *list = p.PlaylistWindow()) list->JumpToTrack(); }, false}, // jump to a track
    {Qt::Key_Space, 0, PlayOrPause, false},
    {Qt::Key_Left, 0, [](CPlayerDlg &p) { p.SeekBy(-kSeekStepSeconds); }, true},
    {Qt::Key_Right, 0, [](CPlayerDlg &p) { p.SeekBy(kSeekStepSeconds); }, true},
    {Qt::Key_Up, 0, [](CPlayerDlg &p) { p.StepVolume(1); }, true},
    {Qt::Key_Down, 0, [](CPlayerDlg &p) { p.StepVolume(-1); }, true},
};
} // namespace

bool CPlayerDlg::OnKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    if ((modifiers & ~(Qt::KeypadModifier | Qt::ShiftModifier)) != Qt::NoModifier)
        return false;
    const SKey *found =
        std::find_if(std::begin(kKeys), std::end(kKeys), [key](const SKey &k) { return k.m_key == key; });
    if (found == std::end(kKeys))
        return false;
    // Held down, a transport or mode key acts once: b held must not skip
    // through the list, nor r flip the mode back and forth.
    if (autoRepeat && !found->m_repeats)
        return true;
    if (found->m_command != 0) {
        // As a press on a mode image: the image's latch flips before the command.
        if (auto *image = dynamic_cast<CSkinImage *>(SkinControl(found->m_command)))
            image->Toggle();
        OnCommand(found->m_command);
    } else {
        found->m_action(*this);
    }
    // The pictures follow the key at once, not at the next mouse move.
    RefreshPictures();
    return true;
}

QString CPlayerDlg::KeyFor(int command)
{
    for (const SKey &k : kKeys)
        if (k.m_command == command)
            return QKeySequence(k.m_key).toString(QKeySequence::NativeText);
    return {};
}
