#pragma once
// What the player benchmarks share: an output that discards at real-time pace
// and stamps the first write after each open or drop (a seek, a stop), and a
// player platform around it with the panel simulator and a list file of the
// benchmark's own.
#include "app/PlayerPlatform.h"
#include "panel/PanelLink.h"
#include "platform/device/LocalPanelDevice.h"
#include "platform/dialogs/QtFileDialogs.h"
#include "platform/drives/CdromDrives.h"
#include "platform/media/MediaService.h"
#include "platform/media/NullOutput.h"
#include "platform/ports/EcSimulator.h"
#include "platform/system/Random.h"
#include "platform/system/SystemClock.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

using BenchClock = std::chrono::steady_clock;

class CStampingOutput final : public IAudioOutput
{
  public:
    int Open(unsigned rate, unsigned channels) override
    {
        m_armed = true;
        return m_inner.Open(rate, channels);
    }
    void Close() override { m_inner.Close(); }
    long Write(const std::int16_t *samples, std::size_t frames) override
    {
        const long taken = m_inner.Write(samples, frames);
        if (taken > 0 && m_armed.exchange(false))
            m_firstWrite.store(BenchClock::now().time_since_epoch().count());
        return taken;
    }
    int Wait(int wakeFd, int timeoutMs) override { return m_inner.Wait(wakeFd, timeoutMs); }
    long Delay() override { return m_inner.Delay(); }
    bool Running() override { return m_inner.Running(); }
    void Flush() override { m_inner.Flush(); }
    long Drop() override
    {
        m_armed = true; // a seek's first frames count as a new start too
        return m_inner.Drop();
    }
    void Reset() { m_firstWrite = 0; }
    BenchClock::rep FirstWrite() const { return m_firstWrite.load(); }

  private:
    CNullOutput m_inner;
    std::atomic<bool> m_armed{false};
    std::atomic<BenchClock::rep> m_firstWrite{0};
};

// The platform of a benchmark's player, its sound going to output; the list
// file lives in a folder of the temporary directory named listFolder. Files
// open off the window's thread, as in the player, unless told otherwise.
inline SPlayerPlatform MakeBenchPlatform(std::unique_ptr<IAudioOutput> output, const std::string &listFolder,
                                         CMediaService::EOpening opening = CMediaService::EOpening::InBackground)
{
    SPlayerPlatform platform;
    platform.m_media = std::make_unique<CMediaService>(std::move(output), opening);
    auto ec = std::make_shared<CEcSimulator>();
    platform.m_panelPorts = ec;
    platform.m_panelDevice = std::make_shared<CLocalPanelDevice>(ec);
    platform.m_version = CPanelLink::HostVersion();
    platform.m_drives = std::make_unique<CCdromDrives>();
    platform.m_dialogs = std::make_unique<CQtFileDialogs>();
    platform.m_clock = std::make_unique<CSystemClock>();
    platform.m_random = std::make_unique<CRandom>();
    const auto listDir = std::filesystem::temp_directory_path() / listFolder;
    std::filesystem::create_directories(listDir);
    platform.m_listFilePath = (listDir / "MP3List.m3u").string();
    return platform;
}
