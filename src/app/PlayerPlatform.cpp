#include "app/PlayerPlatform.h"

#include "platform/dialogs/QtFileDialogs.h"
#include "platform/drives/CdromDrives.h"
#include "platform/media/MediaService.h"
#include "platform/mixer/AlsaMixerLayer.h"
#include "playlist/ListFile.h"

SPlayerPlatform MakeLinuxPlatform()
{
    SPlayerPlatform platform;
    platform.m_media = std::make_unique<CMediaService>();
    platform.m_version = CPanelLink::HostVersion();
    platform.m_mixer = std::make_unique<CAlsaMixerLayer>();
    platform.m_drives = std::make_unique<CCdromDrives>();
    platform.m_dialogs = std::make_unique<CQtFileDialogs>();
    platform.m_clock = std::make_unique<CSystemClock>();
    platform.m_random = std::make_unique<CRandom>();
    platform.m_listFilePath = DefaultListFilePath();
    return platform; // null panel ports and device: the link takes the real ones
}
