#include "app/PlayerPlatform.h"

#include "settings/Settings.h"
#include "platform/dialogs/QtFileDialogs.h"
#include "platform/drives/CdromDrives.h"
#include "platform/media/AlsaOutput.h"
#include "platform/media/MediaService.h"
#include "platform/mixer/AlsaMixerLayer.h"
#include "playlist/ListFile.h"

void CompleteWithLinuxParts(SPlayerPlatform &platform)
{
    // Files are opened off the window's thread: a long file or a slow file system never holds it.
    if (!platform.m_media)
        platform.m_media =
            std::make_unique<CMediaService>(std::make_unique<CAlsaOutput>(), CMediaService::EOpening::InBackground);
    if (!platform.m_mixer)
        platform.m_mixer = std::make_unique<CAlsaMixerLayer>();
    if (!platform.m_drives)
        platform.m_drives = std::make_unique<CCdromDrives>();
    if (!platform.m_dialogs)
        platform.m_dialogs = std::make_unique<CQtFileDialogs>();
    if (!platform.m_clock)
        platform.m_clock = std::make_unique<CSystemClock>();
    if (!platform.m_random)
        platform.m_random = std::make_unique<CRandom>();
    if (platform.m_listFilePath.empty())
        platform.m_listFilePath = DefaultListFilePath();
    if (platform.m_settingsPath.empty())
        platform.m_settingsPath = DefaultSettingsPath().toStdString();
}

// Null panel ports and device: the panel link takes the real ones.
SPlayerPlatform MakeLinuxPlatform()
{
    SPlayerPlatform platform;
    platform.m_version = CPanelLink::HostVersion();
    CompleteWithLinuxParts(platform);
    return platform;
}
