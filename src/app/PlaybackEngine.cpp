// The player's commands to the media control service, and the current
// track's information. Results are not looked at: the play state follows the
// operations, whatever the service answers.
#include "app/Transport.h"

#include "trackinfo/TagTitle.h"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <system_error>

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
    m_platform.m_media->SendString(offsetMs == 0 ? "play mpeg from 0 notify" : "play mpeg from 2000 notify", nullptr,
                                   0, m_notifyTarget);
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

void CTransport::BeginTracking()
{
    m_state.m_trackLengthMs = ReadStatusMs("status mpeg length");
    m_state.m_trackLength = static_cast<float>(m_state.m_trackLengthMs * 0.001);
    m_view.PrepareTimeReadout(m_state.m_trackLength);
    m_view.StartPositionTimer();
    m_view.Notify(IPlayerNotices::EChange::Track);
}

// Reads the file's frames and tag into the track-information fields. A file
// that cannot be opened keeps the previous bitrate and genre. The title to
// scroll falls back to the ID3v2 title, then to the file's name.
void CTransport::LoadTrackInfo(const std::string &path)
{
    ::LoadTrackInfo(path, m_state.m_info);
    m_state.m_scrollTitle = ScrollingTitle(m_state.m_info.m_infoTitle, path);
}

// Both passes read every frame of the file: on an hour of audio each takes
// tens of milliseconds, and the sound starts only after both. The walk works
// on a copy (a file it cannot open keeps the fields it had) and owns nothing
// the open touches.
void CTransport::LoadTrackInfoWhileOpening(const std::string &path)
{
    std::future<CTrackInfo> walk;
    try {
        walk = std::async(std::launch::async, [path, info = m_state.m_info]() mutable {
            ::LoadTrackInfo(path, info);
            return info;
        });
    } catch (const std::system_error &) {
        LoadTrackInfo(path); // no thread to spare: one pass after the other
        OpenTrack(path);
        return;
    }
    OpenTrack(path);
    m_state.m_info = walk.get();
    m_state.m_scrollTitle = ScrollingTitle(m_state.m_info.m_infoTitle, path);
}
