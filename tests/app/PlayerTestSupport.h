#pragma once
// A player window on stand-ins where no real part can run here (CD drives,
// file dialogs, the wall clock) and, for the exact replies the transport rules
// need, a scripted media service. The panel is the embedded-controller
// simulator on the port link, or the driver link over it.

#include "app/PlayerDlg.h"
#include "platform/device/LocalPanelDevice.h"
#include "platform/device/SocketPanelDevice.h"
#include "platform/ports/EcPorts.h"
#include "platform/ports/EcSimulator.h"
#include "playlist/PlaylistDlg.h"
#include "support/ScratchDir.h"
#include "support/ScriptedPlayback.h"
#include "widgets/StaticControl.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <thread>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CFakeDrives : public ICdromDrives {
public:
    std::vector<std::string> ListDrives() override { return m_drives; }
    int OpenDoor(const std::string &device) override
    {
        m_opened.push_back(device);
        return 0;
    }
    std::vector<std::string> m_drives;
    std::vector<std::string> m_opened;
};

class CFakeDialogs : public IFileDialogs {
public:
    std::vector<std::string> ChooseOpenFiles(const FileDialogRequest &) override
    {
        ++m_asked;
        if (m_whileOpen) // what happens while the modal dialog runs
            m_whileOpen();
        return m_files;
    }
    std::optional<std::string> ChooseOpenFile(const FileDialogRequest &) override { return std::nullopt; }
    std::optional<std::string> ChooseSaveFile(const FileDialogRequest &) override { return std::nullopt; }
    std::vector<std::string> m_files;
    int m_asked = 0;
    std::function<void()> m_whileOpen;
};

class CFakeClock : public ISystemClock {
public:
    std::time_t CurrentSecond() override { return m_now; }
    void Sleep(std::chrono::milliseconds duration) override { m_slept += duration; }
    std::time_t m_now = 1765768923;
    std::chrono::milliseconds m_slept{0};
};

inline std::string Fixture(const char *name)
{
    const char *dir = std::getenv("KESTROFON_FIXTURES");
    return std::string(dir ? dir : "tests/fixtures") + "/" + name;
}

// Player versions of the system: the old family gets the port link.
inline CPanelLink::VersionRecord PortLinkVersion()
{
    return {true, 4, 10, CPanelLink::kPlatformWindows};
}

// Sets the play modes through the player's own operations.
inline void SetModes(CPlayerDlg &player, bool repeatOne, bool repeatAll, bool shuffle)
{
    if (player.State().m_repeatOne && !repeatOne)
        player.ToggleRepeatOne();
    if (player.State().m_repeatAll && !repeatAll)
        player.ToggleRepeatAll();
    if (player.State().m_shuffle != shuffle)
        player.ToggleShuffle();
    if (repeatOne && !player.State().m_repeatOne)
        player.ToggleRepeatOne();
    if (repeatAll && !player.State().m_repeatAll)
        player.ToggleRepeatAll();
}

struct SPlayerHarness {
    enum class ELink { Port, Driver, None };

    explicit SPlayerHarness(ELink link = ELink::Port, std::unique_ptr<IPlayback> media = nullptr)
    {
        SPlayerPlatform platform;
        if (media) {
            platform.m_media = std::move(media);
        } else {
            auto scripted = std::make_unique<CScriptedPlayback>();
            m_media = scripted.get();
            platform.m_media = std::move(scripted);
        }
        m_ec = std::make_shared<CEcSimulator>();
        platform.m_panelPorts = m_ec;
        switch (link) {
        case ELink::Port:
            platform.m_version = PortLinkVersion();
            break;
        case ELink::Driver:
            platform.m_version = CPanelLink::HostVersion();
            platform.m_panelDevice = std::make_shared<CLocalPanelDevice>(m_ec);
            break;
        case ELink::None: // the driver link with no daemon listening
            platform.m_version = CPanelLink::HostVersion();
            platform.m_panelDevice = std::make_shared<CSocketPanelDevice>(m_listDir.Path("no-such-socket"));
            break;
        }
        platform.m_panelSleep = [](std::chrono::milliseconds) {};
        auto drives = std::make_unique<CFakeDrives>();
        m_drives = drives.get();
        platform.m_drives = std::move(drives);
        auto dialogs = std::make_unique<CFakeDialogs>();
        m_dialogs = dialogs.get();
        platform.m_dialogs = std::move(dialogs);
        auto clock = std::make_unique<CFakeClock>();
        m_clock = clock.get();
        platform.m_clock = std::move(clock);
        platform.m_random = std::make_unique<CRandom>();
        platform.m_listFilePath = m_listDir.Path("MP3List.m3u");
        platform.m_settingsPath = m_listDir.Path("kestrofon.conf");
        m_player = std::make_unique<CPlayerDlg>(std::move(platform));
    }
    ~SPlayerHarness()
    {
        m_player.reset();
    }

    CPlayerDlg &Player() { return *m_player; }
    CPlaylistModel &List() { return m_player->Playlist(); }
    void SetEntries(const std::vector<std::string> &paths, int current = 0)
    {
        List().ResetList();
        for (const std::string &p : paths)
            List().AddEntry(p);
        if (!paths.empty())
            List().SetSelected(current, true);
    }
    // Panel commands sent since the last call, as (command, data) with -1 for none.
    std::vector<std::pair<int, int>> TakePanel()
    {
        std::vector<std::pair<int, int>> sent;
        for (const CEcSimulator::Command &c : m_ec->Commands())
            sent.emplace_back(c.command, c.data);
        m_ec->ClearLog();
        return sent;
    }

    ScratchDir m_listDir{"kestrofon-player-test"};
    CScriptedPlayback *m_media = nullptr;
    std::shared_ptr<CEcSimulator> m_ec;
    CFakeDrives *m_drives = nullptr;
    CFakeDialogs *m_dialogs = nullptr;
    CFakeClock *m_clock = nullptr;
    std::unique_ptr<CPlayerDlg> m_player;
};

// A track start waits only briefly for the file's tags; on a busy machine they come with a later position
// tick. Ticks until the current track's tags are in (or two seconds went by).
inline void WaitForTags(CPlayerDlg &player)
{
    for (int i = 0; i < 200 && player.State().m_playing && !player.State().m_description.readable; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QCoreApplication::processEvents();
        player.OnTick(CPlayerDlg::kTimerPosition);
    }
}
