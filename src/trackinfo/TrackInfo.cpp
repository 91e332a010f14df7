/*
 * Turns what was read from an audio file into the texts and numbers of a CTrackInfo. LoadTrackInfo
 * picks one of two paths by the kind of content found: a recognised other format goes through
 * DescribeTrack to FillFormatInfo, and everything else goes through CMp3File::Read to
 * FillTrackInfo. Both fillers write into the caller's object, build a CR LF report line by line,
 * and take the shorter LF summary from FrameSummary or FormatSummary. On a failed read they leave
 * an error line as the report and an empty summary, and return early, so fields not yet assigned
 * keep their old values.
 */
#include "trackinfo/TrackInfo.h"

#include "trackinfo/GenreNames.h"
#include "trackinfo/Mp3File.h"
#include "trackinfo/TrackDescription.h"

#include "platform/media/AudioFileTypes.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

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
    // Hours are not split off: 3725 gives "62:05".
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    return text;
}

std::string FrameSummary(const CMp3File &file)
{
    // Without a frame the fields below describe nothing, so one sentence replaces the whole
    // summary.
    if (file.m_frameCount == 0)
        return "No MPEG audio frames found";
    static const char *const kVersions[] = {"MPEG (reserved version)", "MPEG 2.5", "MPEG 2", "MPEG 1"};
    static const char *const kLayers[] = {"(reserved layer)", "Layer I", "Layer II", "Layer III"};
    static const char *const kModes[] = {"Stereo", "Joint stereo", "Dual channel", "Mono"};
    // The bytes c2 b5 are the micro sign in UTF-8; the escape ends before the "s" because that is
    // not a hex digit.
    static const char *const kEmphases[] = {"No emphasis", "Emphasis 50/15 \xc2\xb5s", "Reserved emphasis",
                                            "Emphasis CCITT J.17"};
    // The mask keeps the index within 0..3 whatever the field holds, and the array reference type
    // makes a table of any other size fail to compile.
    const auto pick = [](const char *const(&names)[4], int value) { return names[value & 3]; };
    std::string text = "Length: " + FormatMinSec(file.m_lengthSec) + "\n";
    text += std::string(pick(kVersions, file.m_version)) + " " + pick(kLayers, file.m_layer) + ", " +
            std::to_string(file.m_bitrate) + " kbps, " + std::to_string(file.m_sampleRate) + " Hz\n";
    text += std::string(pick(kModes, file.m_channelMode)) + "\n";
    // This flag is inverted compared with the two below: 0 means that a CRC is present.
    text += std::string(file.m_protection == 0 ? "Frames checked by CRC" : "No CRC") + ", " +
            pick(kEmphases, file.m_emphasis) + "\n";
    text += std::string(file.m_copyright == 1 ? "Copyrighted" : "Not copyrighted") + ", " +
            (file.m_original == 1 ? "original" : "a copy");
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
        info.m_infoSummary.clear();
        AppendLine(report, "Error reading MP3 information from file '" + path + "'.");
        info.m_infoReport = std::move(report);
        return;
    }

    // The heading takes the path from the file object; the path argument is used only in the error
    // line.
    report = "File: " + file.GetPath() + "\r\n\r\n\r\n";
    info.m_infoTitle = file.GetTitle();
    info.m_infoArtist = file.GetArtist();
    info.m_infoAlbum = file.GetAlbum();
    info.m_infoYear = file.GetYear();
    info.m_infoComment = file.GetComment();
    info.m_infoTrack = std::to_string(file.m_track);
    info.m_infoBitrate = file.m_bitrate;
    // Items are one past the genre number because item 0 is the empty one: genre 17 gives 18,
    // while -1 or kGenreCount gives 0.
    info.m_infoGenreItem = file.m_genre >= 0 && file.m_genre < kGenreCount ? file.m_genre + 1 : 0;

    AppendLine(report, "--- MP3 Frame information ---");
    AppendLine(report, "# of frames: " + std::to_string(file.m_frameCount));
    AppendLine(report, "Length: " + FormatMinSec(file.m_lengthSec) + " seconds");
    // The report shows the raw field values where the summary names them: version 3 and layer 3
    // read "MPEG Type: 3 Layer 3" here and "MPEG 1 Layer III" there.
    AppendLine(report, "MPEG Type: " + std::to_string(file.m_version) + " Layer " + std::to_string(file.m_layer));
    AppendLine(report, std::string("CRC: ") + YesNo(file.m_protection == 0));
    AppendLine(report, "Bitrate: " + std::to_string(file.m_bitrate) + " kbps");
    AppendLine(report, "Sample Rate: " + std::to_string(file.m_sampleRate));
    AppendLine(report, "Channel Mode: " + std::to_string(file.m_channelMode));
    AppendLine(report, "Emphasis: " + std::to_string(file.m_emphasis));
    AppendLine(report, std::string("Copyrighted: ") + YesNo(file.m_copyright == 1));
    AppendLine(report, std::string("Original: ") + YesNo(file.m_original == 1));
    info.m_infoReport = std::move(report);
    info.m_infoSummary = FrameSummary(file);
}

namespace
{
std::string ChannelText(int channels)
{
    return channels == 1 ? "mono" : channels == 2 ? "stereo" : std::to_string(channels) + " channels";
}

// The genre's item in the list, else 0 (the text of a genre the list lacks is the description's).
int GenreItem(const std::string &genre)
{
    // Case is ignored and the first match wins; an empty genre matches nothing, so it ends as item
    // 0.
    for (int i = 0; i < kGenreCount; ++i)
        if (!genre.empty() && ::strcasecmp(genre.c_str(), kGenreNames[i]) == 0)
            return i + 1;
    return 0;
}
} // namespace

std::string FormatSummary(const STrackDescription &d)
{
    const SAudioProperties &p = d.properties;
    // A negative length counts as 0, and part seconds are dropped: 2999 ms gives "0:02". The
    // division is done in 64 bits, before the value is narrowed to int.
    std::string text = "Length: " + FormatMinSec(static_cast<int>(std::max<std::int64_t>(d.lengthMs, 0) / 1000)) + "\n";
    text += p.codec;
    if (p.bitsPerSample > 0)
        text += ", " + std::to_string(p.bitsPerSample) + " bit";
    text += ", " + std::to_string(p.sampleRate) + " Hz, " + ChannelText(p.channels) + "\n";
    text += std::to_string(p.bitrateKbps) + " kbps on average";
    // The line before has no line end, so the break is added only when a tag line follows.
    if (!d.tagKind.empty())
        text += "\nTags: " + d.tagKind;
    return text;
}

void FillFormatInfo(const STrackDescription &d, const std::string &path, CTrackInfo &info)
{
    std::string report;
    info.m_infoTitle = d.title;
    info.m_infoArtist = d.artist;
    info.m_infoAlbum = d.album;
    info.m_infoComment = d.comment;
    info.m_infoYear = d.year > 0 ? std::to_string(d.year) : std::string();
    info.m_infoTrack = std::to_string(d.trackNumber);
    info.m_infoGenreItem = GenreItem(d.genre);
    // The tag fields are already set at this point, so a file whose audio can't be described still
    // shows whatever tags the description holds. The bitrate is assigned only after this check and
    // keeps its previous value on failure.
    if (!d.readable || d.properties.codec.empty()) {
        info.m_infoSummary.clear();
        AppendLine(report, "Error reading " + d.format + " information from file '" + path + "'.");
        info.m_infoReport = std::move(report);
        return;
    }
    const SAudioProperties &p = d.properties;
    info.m_infoBitrate = p.bitrateKbps;
    report = "File: " + path + "\r\n\r\n\r\n";
    AppendLine(report, "--- " + d.format + " information ---");
    AppendLine(report, "Codec: " + p.codec);
    AppendLine(report,
               "Length: " + FormatMinSec(static_cast<int>(std::max<std::int64_t>(d.lengthMs, 0) / 1000)) + " seconds");
    AppendLine(report, "Sample Rate: " + std::to_string(p.sampleRate));
    if (p.bitsPerSample > 0)
        AppendLine(report, "Bits per sample: " + std::to_string(p.bitsPerSample));
    AppendLine(report, "Channels: " + std::to_string(p.channels));
    AppendLine(report, "Bitrate: " + std::to_string(p.bitrateKbps) + " kbps (average)");
    AppendLine(report, "Tags: " + (d.tagKind.empty() ? std::string("none") : d.tagKind));
    info.m_infoReport = std::move(report);
    info.m_infoSummary = FormatSummary(d);
}

void LoadTrackInfo(const std::string &path, CTrackInfo &info, const std::atomic<bool> *stop)
{
    // A file of another format is described by its own headers; its frames are not MPEG's to walk.
    if (AudioContentOf(path) != EAudioContent::Unknown) {
        FillFormatInfo(DescribeTrack(path), path, info);
        return;
    }
    // The braces matter: with std::string() this line would declare a function instead of an
    // object.
    CMp3File file(std::string{});
    bool ok = file.Read(path, stop);
    FillTrackInfo(file, ok, path, info);
}
