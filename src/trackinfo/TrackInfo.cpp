#include "trackinfo/TrackInfo.h"

#include "trackinfo/GenreNames.h"
#include "trackinfo/Mp3File.h"

#include <cstdio>

namespace
{
void AppendLine(std::string &text, const std::string &line)
{
    text += line;
    text += "\r\n";
}

const char *YesNo(bool yes)
{
    return yes ? "Yes" : "No";
}
} // namespace

std::string FormatMinSec(int seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    return text;
}

void FillTrackInfo(const CMp3File &file, bool ok, const std::string &path, CTrackInfo &info)
{
    std::string report;
    if (!ok) {
        info.m_infoTitle.clear();
        info.m_infoArtist.clear();
        info.m_infoAlbum.clear();
        info.m_infoComment.clear();
        info.m_infoYear.clear();
        info.m_infoTrack = "0";
        AppendLine(report, "Error reading MP3 information from file '" + path + "'.");
        info.m_infoReport = std::move(report);
        return;
    }

    report = "File: " + file.GetPath() + "\r\n\r\n\r\n";
    info.m_infoTitle = file.GetTitle();
    info.m_infoArtist = file.GetArtist();
    info.m_infoAlbum = file.GetAlbum();
    info.m_infoYear = file.GetYear();
    info.m_infoComment = file.GetComment();
    info.m_infoTrack = std::to_string(file.m_track);
    info.m_infoBitrate = file.m_bitrate;
    info.m_infoGenreItem = file.m_genre >= 0 && file.m_genre < kGenreCount ? file.m_genre + 1 : 0;

    AppendLine(report, "--- MP3 Frame information ---");
    AppendLine(report, "# of frames: " + std::to_string(file.m_frameCount));
    AppendLine(report, "Length: " + FormatMinSec(file.m_lengthSec) + " seconds");
    AppendLine(report, "MPEG Type: " + std::to_string(file.m_version) + " Layer " + std::to_string(file.m_layer));
    AppendLine(report, std::string("CRC: ") + YesNo(file.m_protection == 0));
    AppendLine(report, "Bitrate: " + std::to_string(file.m_bitrate) + " kbps");
    AppendLine(report, "Sample Rate: " + std::to_string(file.m_sampleRate));
    AppendLine(report, "Channel Mode: " + std::to_string(file.m_channelMode));
    AppendLine(report, "Emphasis: " + std::to_string(file.m_emphasis));
    AppendLine(report, std::string("Copyrighted: ") + YesNo(file.m_copyright == 1));
    AppendLine(report, std::string("Original: ") + YesNo(file.m_original == 1));
    info.m_infoReport = std::move(report);
}

void LoadTrackInfo(const std::string &path, CTrackInfo &info, const std::atomic<bool> *stop)
{
    CMp3File file(std::string{});
    bool ok = file.Read(path, stop);
    FillTrackInfo(file, ok, path, info);
}
