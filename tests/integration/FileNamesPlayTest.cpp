// Names that music collections hold ("12" Mix.mp3", names in any encoding)
// play through the real player on the test sound server, and an entry that
// cannot be played is shown as such while the next one plays.
#include "../app/PlayerTestSupport.h"
#include "support/RunUntil.h"

#include "platform/media/AlsaOutput.h"
#include "platform/media/MediaService.h"
#include "playlist/PlaylistBox.h"

#include <QElapsedTimer>
#include <QTest>

namespace
{
// A one-second MP3 with an ID3v1 tag whose title the player shows.
constexpr const char *kTitle = "Twelve Inch";
std::string TaggedTrack()
{
    std::string tag(128, '\0');
    tag.replace(0, 3, "TAG");
    tag.replace(3, std::strlen(kTitle), kTitle);
    tag[127] = static_cast<char>(255); // no genre
    return ReadBytes(Fixture("mpeg1-l3-cbr128.mp3")) + tag;
}

// The player as it runs: files opened in the background, played through ALSA.
std::unique_ptr<IPlayback> PlayersService()
{
    return std::make_unique<CMediaService>(std::make_unique<CAlsaOutput>(), CMediaService::EOpening::InBackground);
}

bool HeardPlaying(CPlayerDlg &p)
{
    const SPlaybackStatus s = p.Platform().m_media->Status();
    return s.mode == kMediaModePlaying && s.lengthMs && s.positionMs > 100;
}
} // namespace

TEST(FileNamesPlay, AnyNameAFileCanHavePlaysAndShowsItsTitle)
{
    SPlayerHarness h(SPlayerHarness::ELink::Port, PlayersService());
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    ScratchDir dir("kestrofon-names");
    const std::string track = TaggedTrack();
    const std::string names[] = {
        "12\" Mix.mp3",
        "Rock 'n' Roll.mp3",
        "back\\slash.mp3",
        "two\nlines.mp3",
        "-leading dash.mp3",
        "Caf\xe9 latin1 \xff\xfe.mp3", // not UTF-8
        std::string(251, 'n') + ".mp3", // the longest name a file may have: 255 bytes
        "\xF0\x9F\x8E\xB5 emoji.mp3",
    };
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const std::string path = dir.Path(name);
        WriteBytes(path, track);
        ASSERT_EQ(ReadBytes(path), track);
        h.SetEntries({path});
        p.PlayCurrent();
        EXPECT_TRUE(RunUntil([&] { return HeardPlaying(p); }, 5000));
        EXPECT_EQ(p.TitleLabel().GetSegment(0).m_text, kTitle);
        EXPECT_EQ(h.List().EntryProblem(path), nullptr);
        p.StopTrack();
    }
}

TEST(FileNamesPlay, AnEntryThatCannotBePlayedIsGreyedSaysWhyAndTheNextPlays)
{
    SPlayerHarness h(SPlayerHarness::ELink::Port, PlayersService());
    CPlayerDlg &p = h.Player();
    p.OnInitDialog();
    ScratchDir dir("kestrofon-names");
    const std::string bad = dir.Path("12\" not music.mp3"), good = dir.Path("good.mp3");
    WriteBytes(bad, ReadBytes(Fixture("not-an-mp3.mp3")));
    WriteBytes(good, TaggedTrack());
    h.SetEntries({bad, good});
    testing::internal::CaptureStderr();
    p.PlayCurrent();
    const bool next = RunUntil([&] { return p.State().m_currentPath == good && HeardPlaying(p); }, 8000);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(next);
    EXPECT_EQ(said, "kestrofon: not played: " + bad + ": not audio that this player can play\n");
    ASSERT_NE(h.List().EntryProblem(bad), nullptr);
    const QString tooltip = p.PlaylistWindow()->ListBox()->TooltipText(0);
    EXPECT_TRUE(tooltip.endsWith("Not played: not audio that this player can play")) << tooltip.toStdString();
    EXPECT_EQ(p.TitleLabel().GetSegment(0).m_text, kTitle);
    p.StopTrack();
}
