#include "app/PlayerDlg.h"

#include "trackinfo/TagTitle.h"
#include "trackinfo/TrackInfo.h"

#include <future>
#include <system_error>

// Reads the file's frames and tag into the track-information fields. A file
// that cannot be opened keeps the previous bitrate and genre. The title to
// scroll falls back to the ID3v2 title, then to the file's name.
void CPlayerDlg::LoadTrackInfo(const std::string &path)
{
    ::LoadTrackInfo(path, m_info);
    m_scrollTitle = ScrollingTitle(m_info.m_infoTitle, path);
}

// Both passes read every frame of the file: on an hour of audio each takes
// tens of milliseconds, and the sound starts only after both. The walk works
// on a copy (a file it cannot open keeps the fields it had) and owns nothing
// the open touches.
void CPlayerDlg::LoadTrackInfoWhileOpening(const std::string &path)
{
    std::future<CTrackInfo> walk;
    try {
        walk = std::async(std::launch::async, [path, info = m_info]() mutable {
            ::LoadTrackInfo(path, info);
            return info;
        });
    } catch (const std::system_error &) {
        LoadTrackInfo(path); // no thread to spare: one pass after the other
        OpenTrack(path);
        return;
    }
    OpenTrack(path);
    m_info = walk.get();
    m_scrollTitle = ScrollingTitle(m_info.m_infoTitle, path);
}
