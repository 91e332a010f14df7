// The command texts: what the service accepts, and that everything else fails with the right code.
#include "platform/media/MediaCommand.h"
#include "platform/media/MediaCodes.h"

#include <gtest/gtest.h>

#include <string>

using EKind = SMediaCommand::EKind;

namespace
{

// A text with the NUL bytes of the literal kept.
template <std::size_t N> std::string Bytes(const char (&text)[N])
{
    // N counts the NUL the compiler adds, so N - 1 drops that one and keeps the rest. "stop
    // mpeg\0" has N = 11 and gives ten characters, the last a NUL; a string built from the bare
    // pointer would end at the g.
    return std::string(text, N - 1);
}

} // namespace

TEST(MediaCommand, AcceptsThePlayersTexts)
{
    struct SCase {
        std::string text;
        EKind kind;
        std::uint32_t fromMs;
        bool notify;
    };
    // Between them these rows show that letter case does not matter, that blanks and tabs both
    // separate words and may stand at either end, and that "from" and "notify" may come in either
    // order. 2147483647 is the largest start accepted; the table of rejected texts has the next
    // number up.
    const SCase cases[] = {
        {"stop mpeg", EKind::Stop, 0, false},
        {"close mpeg", EKind::Close, 0, false},
        {"pause mpeg", EKind::Pause, 0, false},
        {"resume mpeg", EKind::Resume, 0, false},
        {"status mpeg length", EKind::StatusLength, 0, false},
        {"status mpeg position", EKind::StatusPosition, 0, false},
        {"play mpeg from 0 notify", EKind::Play, 0, true},
        {"play mpeg from 2000 notify", EKind::Play, 2000, true},
        {"play mpeg from 61000\tnotify", EKind::Play, 61000, true},
        {"play mpeg from 5", EKind::Play, 5, false},
        {"play mpeg notify from 7", EKind::Play, 7, true},
        {"  PLAY\tMPEG  From 2147483647 \t", EKind::Play, 2147483647u, false},
        {"Status Mpeg Position", EKind::StatusPosition, 0, false},
    };
    for (const SCase &c : cases) {
        // A new command for each row, so that a start or a notify flag left by one row cannot make
        // the next one pass.
        SMediaCommand command;
        ASSERT_EQ(ParseMediaCommand(c.text, command), kMediaOk) << c.text;
        EXPECT_EQ(command.kind, c.kind) << c.text;
        // Only a play carries a start and a notify flag; the 0 and false in the other rows just
        // fill the table and are not compared.
        if (c.kind == EKind::Play) {
            EXPECT_EQ(command.fromMs, c.fromMs) << c.text;
            EXPECT_EQ(command.notify, c.notify) << c.text;
        }
    }
}

TEST(MediaCommand, OpenTakesThePathByteForByte)
{
    // The bytes are written as hex escapes because they are not valid UTF-8: a parser that
    // decoded, trimmed or collapsed anything between the quotes would return a different path.
    const std::string paths[] = {"/music/a.mp3", "/music/with  two blanks and\ta tab.mp3",
                                 "/music/\xe9t\xe9 \xff\xfe.mp3", "relative/../x.mp3", "'single';$(quotes)`x`.mp3"};
    for (const std::string &path : paths) {
        SMediaCommand command;
        ASSERT_EQ(ParseMediaCommand("open \"" + path + "\" type mpegvideo alias mpeg", command), kMediaOk) << path;
        EXPECT_EQ(command.kind, EKind::Open);
        EXPECT_EQ(command.path, path);
    }
    SMediaCommand command;
    // The tab straight after the closing quote is separator enough, and alias may come before
    // type.
    EXPECT_EQ(ParseMediaCommand("open \"/a.mp3\"\talias mpeg   type MPEGVideo", command), kMediaOk);
    EXPECT_EQ(command.path, "/a.mp3");
}

TEST(MediaCommand, RejectsEverythingElse)
{
    struct SCase {
        std::string text;
        int error;
    };
    // An unknown first word gives the unrecognized code, a wrong device or alias the unknown
    // device code, and other mistakes of form the syntax code. A path ends at its next double
    // quote, so in the row with mpeg" the alias is the word mpeg with a quote stuck to it, which
    // names no device; with a blank between them the alias is right and the stray quote is the
    // syntax error. A NUL or a newline does not separate words: it stays part of the device name
    // and makes it unknown.
    const SCase cases[] = {
        {"", kMediaErrUnrecognizedCommand},
        {"   \t ", kMediaErrUnrecognizedCommand},
        {"seek mpeg to 0", kMediaErrUnrecognizedCommand},
        {"\"play\" mpeg from 0", kMediaErrUnrecognizedCommand},
        {"stopmpeg", kMediaErrUnrecognizedCommand},
        {"stop", kMediaErrSyntax},
        {"stop mpeg now", kMediaErrSyntax},
        {"stop cdaudio", kMediaErrUnknownDevice},
        {"stop \"mpeg\"", kMediaErrSyntax},
        {"pause mpeg notify", kMediaErrSyntax},
        {"play mpeg", kMediaErrSyntax},
        {"play mpeg from", kMediaErrSyntax},
        {"play mpeg from -1", kMediaErrSyntax},
        {"play mpeg from 1.5", kMediaErrSyntax},
        {"play mpeg from 0x10", kMediaErrSyntax},
        {"play mpeg from 2147483648", kMediaErrSyntax},
        {"play mpeg from 99999999999999999999", kMediaErrSyntax},
        {"play mpeg from 1 from 2", kMediaErrSyntax},
        {"play mpeg from 1 notify notify", kMediaErrSyntax},
        {"play mpeg from 1 wait", kMediaErrSyntax},
        {"play video from 1", kMediaErrUnknownDevice},
        {"status mpeg", kMediaErrSyntax},
        {"status mpeg mode", kMediaErrSyntax},
        {"status mpeg length position", kMediaErrSyntax},
        {"open", kMediaErrSyntax},
        {"open /a.mp3 type mpegvideo alias mpeg", kMediaErrSyntax},
        {"open \"\" type mpegvideo alias mpeg", kMediaErrSyntax},
        {"open \"/a.mp3\" type mpegvideo", kMediaErrSyntax},
        {"open \"/a.mp3\" alias mpeg", kMediaErrSyntax},
        {"open \"/a.mp3\" type waveaudio alias mpeg", kMediaErrSyntax},
        {"open \"/a.mp3\" type mpegvideo alias other", kMediaErrUnknownDevice},
        {"open \"/a.mp3\" type mpegvideo alias mpeg alias mpeg", kMediaErrSyntax},
        {"open \"/a.mp3\" type mpegvideo alias mpeg wait", kMediaErrSyntax},
        {"open \"/a.mp3 type mpegvideo alias mpeg", kMediaErrSyntax},
        {"open \"/a.mp3\"type mpegvideo alias mpeg", kMediaErrSyntax},
        // A path with a double quote in it, as the player would write it: never a different command.
        {"open \"/say \"hi\".mp3\" type mpegvideo alias mpeg", kMediaErrSyntax},
        {"open \"/x\" type mpegvideo alias mpeg\" type mpegvideo alias mpeg", kMediaErrUnknownDevice},
        {"open \"/x\" type mpegvideo alias mpeg \" type mpegvideo alias mpeg", kMediaErrSyntax},
        {Bytes("open \"/a\0b.mp3\" type mpegvideo alias mpeg"), kMediaErrSyntax},
        {Bytes("stop mpeg\0"), kMediaErrUnknownDevice},
        {"stop mpeg\n", kMediaErrUnknownDevice},
    };
    for (const SCase &c : cases) {
        SMediaCommand command;
        EXPECT_EQ(ParseMediaCommand(c.text, command), c.error) << '[' << c.text << ']';
    }
}
