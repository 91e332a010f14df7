// The player's commands to the media control service. Results are not looked
// at: the play state follows the operations, whatever the service answers.
#include "app/PlayerDlg.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

void CPlayerDlg::CloseTrack()
{
    m_platform.m_media->SendString("stop mpeg", nullptr, 0, nullptr);
    m_platform.m_media->SendString("close mpeg", nullptr, 0, nullptr);
}

void CPlayerDlg::OpenTrack(const std::string &path)
{
    const std::string command = "open \"" + path + "\" type mpegvideo alias mpeg";
    m_platform.m_media->SendString(command, nullptr, 0, nullptr);
}

// Completion notices are asked for but not handled: the end of a track is
// found by the position update.
void CPlayerDlg::PlayFrom(int offsetMs)
{
    m_platform.m_media->SendString(offsetMs == 0 ? "play mpeg from 0 notify" : "play mpeg from 2000 notify", nullptr,
                                   0, nullptr);
}

// Files of a plain bitrate start at once; files without frames or of 256
// kbit/s and more skip their first two seconds.
int CPlayerDlg::StartOffset() const
{
    return m_info.m_infoBitrate > 0 && m_info.m_infoBitrate < 256 ? 0 : 2000;
}

std::string CPlayerDlg::SeekCommand(double seconds) const
{
    const int whole = static_cast<int>(seconds);
    const int targetMs = (whole / 60 * 60 + whole % 60) * 1000;
    if (!(m_info.m_infoBitrate > 0 && m_info.m_infoBitrate < 256) && targetMs < 2000)
        return "play mpeg from 2000 notify";
    char command[64];
    std::snprintf(command, sizeof command, "play mpeg from %d\tnotify", targetMs);
    return command;
}

// A status reply as milliseconds: its leading number; a failed or empty reply
// reads as 0.
double CPlayerDlg::ReadStatusMs(const char *query)
{
    char reply[kStatusReplySize] = {};
    if (m_platform.m_media->SendString(query, reply, sizeof reply, nullptr) != 0)
        reply[0] = '\0';
    return std::atof(reply);
}

void CPlayerDlg::BeginTracking()
{
    m_trackLengthMs = ReadStatusMs("status mpeg length");
    m_trackLength = static_cast<float>(m_trackLengthMs * 0.001);
    PrepareTimeReadout();
    StartPositionTimer();
    Notify(IPlayerNotices::EChange::Track);
}
