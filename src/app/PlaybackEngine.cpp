// The player's commands to the media control service, and the current
// track's information. Results are not looked at: the play state follows the
// operations, whatever the service answers.
#include "app/Transport.h"

#include "platform/files/TrackFile.h"
#include "platform/media/MediaCodes.h"
#include "trackinfo/Mp3File.h"
#include "trackinfo/TagTitle.h"
#include "trackinfo/TrackDescription.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

void CTransport::CloseTrack()
{
    DropContinuation();
    m_platform.m_media->SendString("stop mpeg", nullptr, 0, nullptr);
    m_platform.m_media->SendString("close mpeg", nullptr, 0, nullptr);
}

void CTransport::OpenTrack(const std::string &path)
{
    const std::string command = "open \"" + path + "\" type mpegvideo alias mpeg";
    m_platform.m_media->SendString(command, nullptr, 0, nullptr);
}

// The end of a track is found by the position update; the notices serve
// gapless play (OnMediaNotice).
void CTransport::PlayFrom(int offsetMs)
{
    m_platform.m_media->SendString(offsetMs == 0 ? "play mpeg from 0 notify" : "play mpeg from 2000 notify", nullptr, 0,
                                   m_notifyTarget);
}

// Files of a plain bitrate start at once; files without frames or of 256
// kbit/s and more skip their first two seconds.
int CTransport::StartOffset(int bitrate)
{
    return bitrate > 0 && bitrate < 256 ? 0 : 2000;
}

std::string CTransport::SeekCommand(double seconds, int bitrate)
{
    const int whole = static_cast<int>(seconds);
    const int targetMs = (whole / 60 * 60 + whole % 60) * 1000;
    if (StartOffset(bitrate) != 0 && targetMs < 2000)
        return "play mpeg from 2000 notify";
    char command[64];
    std::snprintf(command, sizeof command, "play mpeg from %d\tnotify", targetMs);
    return command;
}

double CTransport::ReadStatusMs(const char *query)
{
    char reply[kStatusReplySize] = {};
    if (m_platform.m_media->SendString(query, reply, sizeof reply, nullptr) != 0)
        reply[0] = '\0';
    return std::atof(reply);
}

bool CTransport::ReadTrackLength()
{
    char reply[kStatusReplySize] = {};
    const int result = m_platform.m_media->SendString("status mpeg length", reply, sizeof reply, nullptr);
    m_state.m_trackLengthPending = result == kMediaErrOpening;
    m_state.m_trackLengthMs = result == kMediaOk ? std::atof(reply) : 0.0;
    m_state.m_trackLength = static_cast<float>(m_state.m_trackLengthMs * 0.001);
    m_view.PrepareTimeReadout(m_state.m_trackLength);
    return !m_state.m_trackLengthPending;
}

void CTransport::BeginTracking()
{
    ReadTrackLength();
    m_view.StartPositionTimer();
    m_view.Notify(IPlayerNotices::EChange::Track);
}

// Reads the file's frames and tag into the track-information fields, and its
// tags into the description. A file that cannot be opened keeps the previous
// bitrate and genre. The title to scroll is the description's (the whole
// ID3v2 title where there is one, not the ID3v1 tag's 30 bytes), else the
// file's name.
void CTransport::LoadTrackInfo(const std::string &path)
{
    ::LoadTrackInfo(path, m_state.m_info);
    m_state.m_description = DescribeTrack(path);
    m_state.m_scrollTitle = TrackTitle(m_state.m_description, path);
}

// The frame walk and the title read of one track, shared with the thread that
// does them. The window waits for them only so long; when they come later,
// the next position update takes them over.
struct CTransport::SInfoRead {
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_finished = false;
    std::atomic<bool> m_stop{false};
    std::string m_path;
    CTrackInfo m_info;
    STrackDescription m_description;
    std::string m_title;
};

namespace
{
// How long a track start waits for the walk and the open, then for the walk
// to stop short once told to. The window thus answers within a tenth of a
// second whatever the file (tests/desktop/BadEntriesTest.cpp prints the
// largest gap).
constexpr auto kInfoWait = std::chrono::milliseconds(50);
constexpr auto kInfoStopWait = std::chrono::milliseconds(20);
} // namespace

// Said once per entry, not at every repeat of a list of such entries.
void CTransport::ReportRefused(const std::string &path, int problem)
{
    if (m_refusedReported.size() >= kMaxRefusedReported || !m_refusedReported.insert(path).second)
        return;
    std::fprintf(stderr, "kestrofon: not played: %s: %s\n", path.c_str(), TrackFileProblem(problem).c_str());
}

// Both passes read every frame of the file: on an hour of audio each takes
// tens of milliseconds. They run on a thread of their own, on a copy of the
// current fields (a file it cannot open keeps the fields it had), and own
// nothing the open touches. Null when no thread can be had.
std::shared_ptr<CTransport::SInfoRead> CTransport::StartInfoRead(const std::string &path)
{
    auto read = std::make_shared<SInfoRead>();
    read->m_path = path;
    read->m_info = m_state.m_info;
    try {
        std::thread([read] {
            // The tags first: they are read in a bounded time, and the title should not wait for a long walk.
            STrackDescription description = DescribeTrack(read->m_path);
            CTrackInfo info = read->m_info;
            ::LoadTrackInfo(read->m_path, info, &read->m_stop);
            std::string title = TrackTitle(description, read->m_path);
            const std::lock_guard<std::mutex> lock(read->m_lock);
            read->m_info = std::move(info);
            read->m_description = std::move(description);
            read->m_title = std::move(title);
            read->m_finished = true;
            read->m_done.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        return nullptr;
    }
    return read;
}

bool CTransport::TakeInfoRead(SInfoRead &read, std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(read.m_lock);
    if (!read.m_done.wait_until(lock, deadline, [&] { return read.m_finished; })) {
        // A long file, a slow file system: the walk stops short and guesses the rest from the file's size.
        read.m_stop = true;
        read.m_done.wait_for(lock, kInfoStopWait, [&] { return read.m_finished; });
    }
    if (!read.m_finished)
        return false;
    m_state.m_info = std::move(read.m_info);
    m_state.m_description = std::move(read.m_description);
    m_state.m_scrollTitle = std::move(read.m_title);
    return true;
}

// Until a read that hangs comes back, the track shows as a file that cannot be read.
void CTransport::ShowUnreadTrack(const std::string &path)
{
    CMp3File none;
    FillTrackInfo(none, false, path, m_state.m_info);
    m_state.m_description = {};
    m_state.m_scrollTitle = FileTitle(path);
}

void CTransport::DropQueuedInfo()
{
    if (m_queuedInfo)
        m_queuedInfo->m_stop = true;
    m_queuedInfo.reset();
}

void CTransport::LoadTrackInfoWhileOpening(const std::string &path)
{
    m_pendingInfo.reset();
    if (const int problem = CheckTrackFile(path); problem != 0) {
        ReportRefused(path, problem);
        LoadTrackInfo(path); // opens nothing: keeps what a failed open keeps
        OpenTrack(path);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kInfoWait;
    std::shared_ptr<SInfoRead> read = StartInfoRead(path);
    if (!read) {
        LoadTrackInfo(path); // no thread to spare: one pass after the other
        OpenTrack(path);
        return;
    }
    OpenTrack(path);
    if (!TakeInfoRead(*read, deadline)) {
        ShowUnreadTrack(path);
        m_pendingInfo = std::move(read);
    }
    // A service that opens in the background has had as long as the walk; a longer open's length is read by
    // the position update.
    m_platform.m_media->AwaitOpen(deadline);
}

bool CTransport::TakeLateTrackInfo()
{
    if (!m_pendingInfo)
        return false;
    {
        const std::lock_guard<std::mutex> lock(m_pendingInfo->m_lock);
        if (!m_pendingInfo->m_finished)
            return false;
    }
    if (m_pendingInfo->m_path == m_state.m_currentPath && m_state.m_playing) {
        m_state.m_info = std::move(m_pendingInfo->m_info);
        m_state.m_description = std::move(m_pendingInfo->m_description);
        m_state.m_scrollTitle = std::move(m_pendingInfo->m_title);
        m_view.ShowTitle(m_state.m_scrollTitle);
        m_view.Notify(IPlayerNotices::EChange::State); // the desktop hears the title that came late
    }
    m_pendingInfo.reset();
    return true;
}
