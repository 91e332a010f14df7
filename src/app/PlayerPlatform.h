#pragma once
// Everything the player window takes from the system, as one bundle: the media
// control service, the panel controller's ports and device, the mixer, the
// CD-ROM drives, the file dialogs, time and random numbers, and the list file's
// place. MakeLinuxPlatform() gives the real Linux parts; tests fill the bundle
// with the same real parts set up for testing, and fakes where none can run.

#include "panel/PanelLink.h"
#include "platform/dialogs/FileDialogs.h"
#include "platform/drives/ICdromDrives.h"
#include "platform/media/IPlayback.h"
#include "platform/mixer/MixerLayer.h"
#include "platform/system/Random.h"
#include "platform/system/SystemClock.h"

#include <memory>
#include <string>

class CPortAccess;
class CPanelDevice;

struct SPlayerPlatform {
    std::unique_ptr<IPlayback> m_media;
    std::shared_ptr<CPortAccess> m_panelPorts;
    std::shared_ptr<CPanelDevice> m_panelDevice;
    CPanelLink::VersionRecord m_version;
    CPanelLink::SleepFunction m_panelSleep; // empty: really sleep
    std::unique_ptr<CMixerLayer> m_mixer;
    std::unique_ptr<ICdromDrives> m_drives;
    std::unique_ptr<IFileDialogs> m_dialogs;
    std::unique_ptr<ISystemClock> m_clock;
    std::unique_ptr<CRandom> m_random;
    std::string m_listFilePath;
    std::string m_settingsPath; // the settings file (windows' places); empty: the user's
};

// The real parts: libmpg123 and ALSA playback, the panel daemon's socket, the
// ALSA mixer, the system's CD-ROM drives, Qt file dialogs, the wall clock, and
// the list file in the user's data folder.
SPlayerPlatform MakeLinuxPlatform();

// Gives every part the bundle lacks its real Linux part (the panel's are
// taken by the panel link itself).
void CompleteWithLinuxParts(SPlayerPlatform &platform);
