// The Edit Track dialog's ReplayGain line: shown with what the file states, absent where it states nothing.
#include "edittrack/ReplayGainBlock.h"
#include "edittrack/EditTrackDlg.h"

#include <QLineEdit>

#include <gtest/gtest.h>

TEST(EditTrackReplayGain, TrackAndAlbumGainBelowTheFields)
{
    // A peak of 0.0 is left out of the text, while 0.988235 appears with three decimals as 0.988.
    // Gains carry a sign and two decimals, so 2.25 gives "+2.25 dB".
    const struct {
        std::optional<SReplayGainValue> track, album;
        const char *text;
    } cases[] = {
        {SReplayGainValue{-6.5, 0.988235}, SReplayGainValue{2.25, 0.0}, "track -6.50 dB (peak 0.988), album +2.25 dB"},
        {std::nullopt, SReplayGainValue{-8.0, 0.0}, "album -8.00 dB"},
        {std::nullopt, std::nullopt, nullptr},
    };
    for (const auto &c : cases) {
        CTrackInfo info;
        CEditTrackDlg dlg(info);
        // Taken before the block is added, because both outcomes are judged against it: unchanged
        // without gains, greater with them.
        const int height = dlg.height();
        SReplayGainTags tags;
        tags.track = c.track;
        tags.album = c.album;
        AddReplayGainBlock(dlg, tags);
        auto *field = dlg.findChild<QLineEdit *>(QStringLiteral("replayGain"));
        if (c.text == nullptr) {
            EXPECT_EQ(field, nullptr);
            EXPECT_EQ(dlg.height(), height);
            continue;
        }
        // A missing field must end the test here, since the checks below dereference the pointer.
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text().toStdString(), c.text);
        EXPECT_TRUE(field->isReadOnly());
        EXPECT_GT(dlg.height(), height);
        EXPECT_LE(field->geometry().bottom(), dlg.height());
    }
}
