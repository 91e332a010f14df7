// Transport commands and play modes: which entry plays next, and how the play
// state flags change. The flags change as if every media command succeeded.
#include "app/PlayerDlg.h"

#include "playlist/PlaylistDlg.h"
#include "playlist/PlaylistModel.h"

namespace {
const std::string kIdleTitle = CPlayerDlg::kTitle;
}

// Takes the path of an entry. An index that does not exist (the list shrank
// meanwhile) changes nothing, so the previous path plays again.
void CPlayerDlg::CopyEntryText(int index)
{
    if (index >= 0 && index < Playlist().GetCount())
        m_currentPath = Playlist().GetEntryText(index);
}

void CPlayerDlg::PlayCurrent()
{
    AllowSeekDrag(true);
    CPlaylistModel &list = Playlist();
    int n = list.GetCount();
    bool haveEntry = n > 0;
    if (!haveEntry && m_shuffle == 0) {
        haveEntry = m_playlist->AddFiles();
        if (m_ending) // the session ended while the dialog was open
            return;
    }
    if (haveEntry) {
        const int cur = list.GetCurrent();
        list.SetSelected(cur, false);
        list.SetSelected(cur, true);
        CopyEntryText(cur);
    }
    if (list.GetCount() == 0)
        return;
    IndicatePlaying();
    RedrawList();
    StartCurrent();
    BeginTracking();
}

void CPlayerDlg::StartCurrent()
{
    if (m_paused == 1) {
        m_platform.m_media->SendString("resume mpeg", nullptr, 0, nullptr);
        m_paused = 0;
        return;
    }
    CloseTrack();
    LoadTrackInfoWhileOpening(m_currentPath);
    ShowTitle(m_scrollTitle);
    PlayFrom(0);
    m_playing = 1;
}

// Next and Previous differ only in the entry they choose; both then start it
// in every play state (a paused track is closed, not resumed).
namespace {
enum class EStep { Next, Previous };
}

static void ChooseStepEntry(CPlayerDlg &player, EStep step)
{
    CPlaylistModel &list = player.Playlist();
    const int n = list.GetCount();
    const int cur = list.GetCurrent();
    int chosen = -1;
    if (player.m_shuffle == 1) {
        if (n > 0) {
            player.PickRandom(n);
            chosen = player.m_pickedIndex;
        }
    } else if (step == EStep::Next) {
        if (cur < n - 1)
            chosen = cur + 1;
        else if (n > 0)
            chosen = 0;
    } else if (n > 0) {
        chosen = cur != 0 ? cur - 1 : n - 1;
    }
    if (chosen < 0)
        return;
    list.SetSelected(cur, false);
    if (chosen < list.GetCount()) {
        list.SetSelected(chosen, true);
        player.m_currentPath = list.GetEntryText(chosen);
    }
}

static void StartChosenEntry(CPlayerDlg &player)
{
    player.IndicatePlaying();
    player.RedrawList();
    player.CloseTrack();
    player.LoadTrackInfoWhileOpening(player.m_currentPath);
    player.ShowTitle(player.m_scrollTitle);
    player.PlayFrom(player.StartOffset());
    player.m_playing = 1;
    player.m_paused = 0;
    player.BeginTracking();
}

void CPlayerDlg::NextTrack()
{
    AllowSeekDrag(true);
    ChooseStepEntry(*this, EStep::Next);
    StartChosenEntry(*this);
}

void CPlayerDlg::PreviousTrack()
{
    AllowSeekDrag(true);
    ChooseStepEntry(*this, EStep::Previous);
    StartChosenEntry(*this);
}

void CPlayerDlg::StopTrack()
{
    if (m_playing == 1 && m_paused == 0) {
        if (PanelUsable())
            m_indicators -= 12;
    } else if (m_paused == 1) {
        if (PanelUsable())
            m_indicators -= 4;
        m_paused = 0;
    }
    SendIndicators();
    if (m_playing == 1) {
        CloseTrack();
        ShowTitle(kIdleTitle);
        ShowElapsed({});
        AllowSeekDrag(false);
        StopPositionTimer();
        ResetPanelTime();
        m_playing = 0;
    }
    Notify(IPlayerNotices::EChange::State);
}

void CPlayerDlg::TogglePause()
{
    if (m_playing == 1 && m_paused == 0) {
        m_platform.m_media->SendString("pause mpeg", nullptr, 0, nullptr);
        m_paused = 1;
        if (PanelUsable()) {
            m_indicators -= 8;
            SendIndicators();
        }
    } else if (m_playing == 1 && m_paused == 1) {
        m_platform.m_media->SendString("resume mpeg", nullptr, 0, nullptr);
        m_paused = 0;
        if (PanelUsable()) {
            m_indicators += 8;
            SendIndicators();
        }
    }
    Notify(IPlayerNotices::EChange::State);
}

// Flips a mode flag and its indicator bit together.
static void FlipMode(CPlayerDlg &player, int &flag, int bit)
{
    flag = flag ? 0 : 1;
    if (player.PanelUsable()) {
        player.m_indicators += flag ? bit : -bit;
        player.SendIndicators();
    }
    player.Notify(IPlayerNotices::EChange::Modes);
}

void CPlayerDlg::ToggleRepeatAll()
{
    if (m_repeatOne == 1) {
        m_imgRepeatAll.ClearLatch(); // the image's latch follows the refused mode
        return;
    }
    FlipMode(*this, m_repeatAll, 0x01);
}

void CPlayerDlg::ToggleRepeatOne()
{
    if (m_repeatAll == 1) {
        m_imgRepeatOne.ClearLatch();
        return;
    }
    FlipMode(*this, m_repeatOne, 0x02);
}

void CPlayerDlg::ToggleShuffle()
{
    FlipMode(*this, m_shuffle, 0x20);
}

// The generator is reseeded from the current second at every pick, so two
// picks within one second agree. The order has one place per entry; a table of
// the indexes already placed makes each draw's check constant-time, so even a
// very long list is ordered at once, with the same draws as a linear search.
void CPlayerDlg::PickRandom(int count)
{
    CRandom &random = *m_platform.m_random;
    random.Seed(static_cast<unsigned>(m_platform.m_clock->CurrentSecond()));
    if (m_shuffleReady == 0) {
        m_shuffleOrder.assign(static_cast<std::size_t>(count), 0);
        std::vector<bool> placed(static_cast<std::size_t>(count), false);
        for (int i = 0; i < count;) {
            const int r = random.Next() % count;
            m_pickedIndex = r;
            if (!placed[static_cast<std::size_t>(r)]) {
                placed[static_cast<std::size_t>(r)] = true;
                m_shuffleOrder[static_cast<std::size_t>(i++)] = r;
            }
        }
        m_shuffleReady = 1;
    }
    if (m_repeatAll == 0) {
        const int size = static_cast<int>(m_shuffleOrder.size());
        m_pickedIndex = m_shufflePos < size ? m_shuffleOrder[static_cast<std::size_t>(m_shufflePos)] : 0;
        ++m_shufflePos;
        if (m_shufflePos >= count || m_shufflePos >= size) {
            m_shufflePos = 0;
            if (m_playing == 1)
                StopTrack();
        }
    } else {
        m_pickedIndex = random.Next() % count;
    }
}

void CPlayerDlg::AdvanceAtEnd()
{
    CPlaylistModel &list = Playlist();
    const int n = list.GetCount();
    auto startEntry = [&](int index) {
        list.SetSelected(index, true);
        CopyEntryText(index);
        RedrawList();
        StartCurrent();
        BeginTracking();
    };
    if (m_shuffle == 1 && m_repeatOne == 0) {
        if (n == 0)
            return;
        PickRandom(n);
        if (m_playing == 1) {
            list.SetSelected(list.GetCurrent(), false);
            RedrawList();
            startEntry(m_pickedIndex);
        }
        return;
    }
    int cur = list.GetCurrent();
    if (cur < n - 1 || m_repeatOne == 1) {
        // Single-track repeat replays the finished entry, the last one too
        // (and, on an emptied list, the path that played).
        list.SetSelected(cur, false);
        if (m_repeatOne == 0)
            cur = cur + 1;
        startEntry(cur);
    } else if (m_repeatAll == 1) {
        list.SetSelected(cur, false);
        startEntry(0);
    } else if (m_repeatOne == 0) {
        ShowTitle(kIdleTitle);
        list.SetSelected(cur, false);
        list.SetSelected(0, true);
        CopyEntryText(0);
        RedrawList();
        StopTrack();
    }
}

// Opens the door of every CD-ROM drive; playback goes on.
void CPlayerDlg::EjectAll()
{
    for (const std::string &device : m_platform.m_drives->ListDrives())
        m_platform.m_drives->OpenDoor(device);
}
