// The frame walk, the ID3v1 tag and the track report over any bytes.

#include "FuzzInput.h"

#include "platform/media/AudioFileTypes.h"
#include "trackinfo/Mp3File.h"
#include "trackinfo/TrackInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const CFuzzFile file(data, size);
    CMp3File mp3;
    FUZZ_CHECK(mp3.Read(file.Path()));
    FUZZ_CHECK(mp3.m_lengthSec >= 0);
    FUZZ_CHECK(mp3.m_genre >= 0 && mp3.m_genre <= 255);

    CTrackInfo info;
    FillTrackInfo(mp3, true, file.Path(), info);
    FUZZ_CHECK(info.m_infoGenreItem >= 0 && info.m_infoGenreItem <= 148);
    FUZZ_CHECK(!info.m_infoReport.empty());

    // Bytes that open as another format are described by it (FuzzTrackDescription.cpp), not walked.
    if (AudioContentOf(file.Path()) == EAudioContent::Unknown) {
        CTrackInfo loaded;
        LoadTrackInfo(file.Path(), loaded);
        FUZZ_CHECK(loaded.m_infoReport == info.m_infoReport);
    }
    return 0;
}
