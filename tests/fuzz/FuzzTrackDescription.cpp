// The description of a track (through the tag module: TagLib over MPEG, FLAC, Ogg, WAV, AIFF and MP4) and
// the report of another format over any bytes. The seeds are the tagged fixtures of each format.

#include "FuzzInput.h"

#include "platform/media/AudioFileTypes.h"
#include "trackinfo/TrackDescription.h"
#include "trackinfo/TrackInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const CFuzzFile file(data, size);
    const STrackDescription d = DescribeTrack(file.Path(), true);
    FUZZ_CHECK(d.readable);
    FUZZ_CHECK(d.trackNumber >= 0 && d.year >= 0 && d.lengthMs >= -1);
    FUZZ_CHECK(d.picture.size() <= (16u << 20));
    FUZZ_CHECK(d.format == AudioContentName(AudioContentOf(file.Path())));
    for (const auto &gain : {d.gain.track, d.gain.album})
        FUZZ_CHECK(!gain || (gain->gainDb >= -200 && gain->gainDb <= 200 && gain->peak >= 0));

    CTrackInfo info;
    LoadTrackInfo(file.Path(), info);
    FUZZ_CHECK(!info.m_infoReport.empty());
    FUZZ_CHECK(info.m_infoGenreItem >= 0 && info.m_infoGenreItem <= 148);
    return 0;
}
