// The player's calls to playback, and the current track's information. An
// entry that cannot be played is passed over as if it had played, and marked;
// an output that cannot be opened stops the player.
#include "app/Transport.h"

#include "platform/files/TrackFile.h"
#include "platform/media/DecoderRegistry.h"
#include "platform/media/MediaCodes.h"
#include "playlist/PlaylistModel.h"
#include "trackinfo/Mp3File.h"
#include "trackinfo/TagTitle.h"
#include "trackinfo/TrackDescription.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

void CTransport::CloseTrack()
{
    DropContinuation();
    m_platform.m_media->Stop();
    m_platform.m_media->Close();
}

void CTransport::OpenTrack(const std::string &path)
{
    m_startError = m_platform.m_media->Open(path);
}

// The end of a track is found by the position update; the notices serve
// gapless play (OnMediaNotice).
void CTransport::PlayFrom(int offsetMs)
{
    const int result = m_platform.m_media->Play(static_cast<std::uint32_t>(offsetMs), m_notifyTarget);
    // A play that timed out is still carried out, once the output answers.
    if (m_startError == kMediaOk && result != kMediaErrTimeout)
        m_startError = result;
}

// MPEG files of a plain bitrate start at once; those without frames or of
// 256 kbit/s and more skip their first two seconds.
int CTransport::StartOffset(int bitrate)
{
    return bitrate > 0 && bitrate < 256 ? 0 : 2000;
}

// The rule is MPEG's: another format starts where it starts. A file whose
// content is not known yet (its read came late) keeps the rule, as it had.
int CTransport::StartOffset() const
{
    const bool mpeg = m_state.m_decoder.empty() || m_state.m_decoder == kMpegDecoder;
    return mpeg ? StartOffset(m_state.m_info.m_infoBitrate) : 0;
}

int CTransport::SeekTargetMs(double seconds, int startOffsetMs)
{
    const int whole = static_cast<int>(seconds);
    const int targetMs = (whole / 60 * 60 + whole % 60) * 1000;
    return std::max(targetMs, startOffsetMs);
}

double CTransport::PositionMs()
{
    return m_platform.m_media->Status().positionMs;
}

namespace
{
// Failures of the entry itself: the next one may play. Any other (the output,
// the machine's resources) would fail the next entry too.
bool IsEntryError(int error)
{
    return error == kMediaErrFileNotFound || error == kMediaErrNotMpegAudio || error == kMediaErrRead ||
           error == kMediaErrNoModule;
}
} // namespace

bool CTransport::TakeTrackLength(const SPlaybackStatus &status)
{
    m_state.m_trackLengthPending = status.opening;
    m_state.m_trackLengthMs = status.lengthMs.value_or(0);
    m_state.m_trackLength = static_cast<float>(m_state.m_trackLengthMs * 0.001);
    m_view.PrepareTimeReadout(m_state.m_trackLength);
    if (status.lengthMs && status.error == kMediaOk && m_startError == kMediaOk &&
        m_list.ClearEntryProblem(m_state.m_currentPath))
        m_view.RedrawList(); // it plays now: no longer greyed
    return !m_state.m_trackLengthPending;
}

bool CTransport::CheckPlaybackError(const SPlaybackStatus &status)
{
    if (status.opening)
        return false;
    const int error = m_startError != kMediaOk ? m_startError : status.error;
    if (error == kMediaOk || !m_state.m_playing)
        return false;
    if (IsEntryError(error)) {
        ReportUnplayable(m_state.m_currentPath, MediaErrorText(error));
        return true;
    }
    FailOutput(error);
    return true;
}

void CTransport::ReportUnplayable(const std::string &path, const std::string &reason)
{
    if (m_list.SetEntryProblem(path, reason))
        m_view.RedrawList();
    if (m_refusedReported.size() >= kMaxRefusedReported || !m_refusedReported.insert(path).second)
        return;
    std::fprintf(stderr, "kestrofon: not played: %s: %s\n", path.c_str(), reason.c_str());
}

void CTransport::FailOutput(int error)
{
    std::fprintf(stderr, "kestrofon: cannot play: %s\n", MediaErrorText(error));
    m_startError = kMediaOk;
    StopTrack();
    m_view.ShowFailure(std::string(kIdleTitle) + ": " + MediaErrorText(error));
}

void CTransport::BeginTracking()
{
    const SPlaybackStatus status = m_platform.m_media->Status();
    const bool opened = TakeTrackLength(status);
    m_view.StartPositionTimer();
    m_view.Notify(IPlayerNotices::EChange::Track);
    if (!CheckPlaybackError(status) && opened)
        PrepareContinuation();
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
    m_state.m_decoder = IdentifyDecoder(path);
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
    std::string m_decoder;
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
    ReportUnplayable(path, TrackFileProblem(problem));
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
            std::string decoder = IdentifyDecoder(read->m_path);
            const std::lock_guard<std::mutex> lock(read->m_lock);
            read->m_info = std::move(info);
            read->m_description = std::move(description);
            read->m_title = std::move(title);
            read->m_decoder = std::move(decoder);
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
    m_state.m_decoder = std::move(read.m_decoder);
    return true;
}

// Until a read that hangs comes back, the track shows as a file that cannot be read.
void CTransport::ShowUnreadTrack(const std::string &path)
{
    CMp3File none;
    FillTrackInfo(none, false, path, m_state.m_info);
    m_state.m_description = {};
    m_state.m_scrollTitle = FileTitle(path);
    m_state.m_decoder.clear();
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
        m_state.m_decoder = std::move(m_pendingInfo->m_decoder);
        m_view.ShowTitle(m_state.m_scrollTitle);
        m_view.Notify(IPlayerNotices::EChange::State); // the desktop hears the title that came late
    }
    m_pendingInfo.reset();
    return true;
}
