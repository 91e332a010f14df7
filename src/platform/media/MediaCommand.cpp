/*
 * Turns one line of text into a call on an IPlayback. The text is split into words, the first word
 * picks the grammar for the rest, and the outcome is an SMediaCommand that SendMediaCommand
 * dispatches. Parsing works on views into the caller's text and copies only the path, so that text
 * must stay alive until the parse returns. Errors are found in a fixed order, which decides the
 * code a doubly wrong command gets.
 */
#include "platform/media/MediaCommand.h"

#include "platform/media/IPlayback.h"
#include "platform/media/MediaCodes.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

namespace
{

constexpr std::string_view kAlias = "mpeg";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Folds only ASCII A to Z, so the locale plays no part and other bytes must match exactly.
bool SameWord(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Splits at runs of blanks and TABs. A word that starts with a double quote runs to the next double quote,
// which must end the word; quoted is set for it. Returns false on an unclosed quote or on bytes glued to a
// closing quote (as with a path that holds a double quote itself).
struct SWord {
    // Points into the command text, without the quotes.
    std::string_view text;
    bool quoted = false;
};

bool SplitWords(std::string_view text, std::vector<SWord> &words)
{
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsBlank(text[i])) {
            ++i;
            continue;
        }
        if (text[i] == '"') {
            std::size_t close = text.find('"', i + 1);
            if (close == std::string_view::npos)
                return false;
            if (close + 1 < text.size() && !IsBlank(text[close + 1]))
                return false;
            // For "ab" at i = 0, close is 3 and the word is the 2 bytes from index 1. Two adjacent
            // quotes give an empty word that still counts as quoted.
            words.push_back({text.substr(i + 1, close - i - 1), true});
            i = close + 1;
            continue;
        }
        // A double quote inside a word that did not start with one is an ordinary byte here.
        std::size_t end = i;
        while (end < text.size() && !IsBlank(text[end]))
            ++end;
        words.push_back({text.substr(i, end - i), false});
        i = end;
    }
    return true;
}

// A plain decimal number of milliseconds: digits only, at most 2^31 - 1 (the player sends %d).
bool ParseMilliseconds(std::string_view word, std::uint32_t &value)
{
    // Ten digits suffice for 2147483647 and cannot overflow the 64-bit sum. Leading zeros count
    // too, so eleven digits fail even when their value is small.
    if (word.empty() || word.size() > 10)
        return false;
    std::uint64_t v = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v > 0x7fffffffu)
        return false;
    value = static_cast<std::uint32_t>(v);
    return true;
}

// A quoted word never counts as a keyword, so "type" in quotes is refused where a clause must
// begin.
bool IsPlainWord(const SWord &word, std::string_view expected)
{
    return !word.quoted && SameWord(word.text, expected);
}

int ParseOpen(const std::vector<SWord> &words, SMediaCommand &command)
{
    // open "PATH" type mpegvideo alias mpeg; the two clauses in either order, each once.
    if (words.size() < 2 || !words[1].quoted)
        return kMediaErrSyntax;
    std::string_view path = words[1].text;
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return kMediaErrSyntax;
    bool haveType = false, haveAlias = false;
    std::size_t i = 2;
    // Takes the clauses as keyword and value pairs. A repeated keyword fails its have-flag test
    // and falls through to the syntax error.
    while (i < words.size()) {
        if (i + 1 >= words.size() || words[i + 1].quoted)
            return kMediaErrSyntax;
        if (IsPlainWord(words[i], "type") && !haveType) {
            if (!SameWord(words[i + 1].text, "mpegvideo"))
                return kMediaErrSyntax;
            haveType = true;
        } else if (IsPlainWord(words[i], "alias") && !haveAlias) {
            // Returned at once, so a wrong alias wins over a fault in a later clause.
            if (!SameWord(words[i + 1].text, kAlias))
                return kMediaErrUnknownDevice;
            haveAlias = true;
        } else {
            return kMediaErrSyntax;
        }
        i += 2;
    }
    if (!haveType || !haveAlias)
        return kMediaErrSyntax;
    // Written only after every check has passed; a refused open leaves the command as it was.
    command.kind = SMediaCommand::EKind::Open;
    command.path.assign(path);
    return kMediaOk;
}

int ParsePlay(const std::vector<SWord> &words, SMediaCommand &command)
{
    // play mpeg from MS [notify]; "notify" may also come before "from".
    bool haveFrom = false;
    // Also serves as the mark that "notify" was seen, so a leftover true from a reused command
    // would make the first "notify" look repeated.
    command.notify = false;
    for (std::size_t i = 2; i < words.size(); ++i) {
        if (IsPlainWord(words[i], "from") && !haveFrom) {
            if (i + 1 >= words.size() || words[i + 1].quoted || !ParseMilliseconds(words[i + 1].text, command.fromMs))
                return kMediaErrSyntax;
            haveFrom = true;
            // Steps over the number; the loop steps over "from". In "play mpeg from 1500 notify",
            // i goes from 2 to 4.
            ++i;
        } else if (IsPlainWord(words[i], "notify") && !command.notify) {
            command.notify = true;
        } else {
            return kMediaErrSyntax;
        }
    }
    if (!haveFrom)
        return kMediaErrSyntax;
    command.kind = SMediaCommand::EKind::Play;
    return kMediaOk;
}

void PutReply(char *reply, std::size_t replySize, std::uint32_t value)
{
    if (reply == nullptr || replySize == 0)
        return;
    // A 32-bit value has at most 10 digits, so the conversion always fits.
    char text[16];
    const auto result = std::to_chars(text, text + sizeof text, value);
    // Leaves room for the NUL, which to_chars does not write: 1500 in a 3-byte buffer becomes
    // "15".
    const std::size_t length = std::min(static_cast<std::size_t>(result.ptr - text), replySize - 1);
    std::memcpy(reply, text, length);
    reply[length] = '\0';
}

int AnswerStatus(const IPlayback &playback, SMediaCommand::EKind kind, char *reply, std::size_t replySize)
{
    // Taken once, so that all the tests below judge the same snapshot.
    const SPlaybackStatus status = playback.Status();
    // Tested before the mode, because a position can be answered during an open while a length
    // cannot.
    if (status.opening) {
        if (kind == SMediaCommand::EKind::StatusLength)
            return kMediaErrOpening;
        PutReply(reply, replySize, status.positionMs);
        return kMediaOk;
    }
    if (status.mode == kMediaModeNotOpen)
        return status.error != kMediaOk ? status.error : kMediaErrNotOpen;
    // An unknown length is answered as 0, which the reader cannot tell from a real zero.
    PutReply(reply, replySize, kind == SMediaCommand::EKind::StatusLength ? status.lengthMs.value_or(0) : status.positionMs);
    return kMediaOk;
}

} // namespace

int SendMediaCommand(IPlayback &playback, std::string_view text, char *reply, std::size_t replySize,
                     IMediaNotifyTarget *notify)
{
    // Cleared before parsing, so each early error return leaves an empty reply.
    if (reply != nullptr && replySize > 0)
        reply[0] = '\0';
    SMediaCommand command;
    if (const int parsed = ParseMediaCommand(text, command); parsed != kMediaOk)
        return parsed;
    using EKind = SMediaCommand::EKind;
    switch (command.kind) {
    case EKind::Open:
        return playback.Open(command.path);
    case EKind::Play:
        // The target is passed on only if the text asked for a notice.
        return playback.Play(command.fromMs, command.notify ? notify : nullptr);
    case EKind::Pause:
        return playback.Pause();
    case EKind::Resume:
        return playback.Resume();
    case EKind::Stop:
        return playback.Stop();
    case EKind::Close:
        return playback.Close();
    case EKind::StatusLength:
    case EKind::StatusPosition:
        return AnswerStatus(playback, command.kind, reply, replySize);
    }
    return kMediaErrSyntax;
}

int ParseMediaCommand(std::string_view text, SMediaCommand &command)
{
    std::vector<SWord> words;
    // Comes first, so an unclosed quote is a syntax error even after an unknown first word.
    if (!SplitWords(text, words))
        return kMediaErrSyntax;
    if (words.empty() || words[0].quoted)
        return kMediaErrUnrecognizedCommand;

    const std::string_view verb = words[0].text;
    // Handled before the alias check, since the second word of an open is its path.
    if (SameWord(verb, "open"))
        return ParseOpen(words, command);

    struct SVerb {
        std::string_view word;
        SMediaCommand::EKind kind;
    };
    static constexpr SVerb kSimple[] = {{"pause", SMediaCommand::EKind::Pause},
                                        {"resume", SMediaCommand::EKind::Resume},
                                        {"stop", SMediaCommand::EKind::Stop},
                                        {"close", SMediaCommand::EKind::Close}};
    const bool isPlay = SameWord(verb, "play");
    const bool isStatus = SameWord(verb, "status");
    const SVerb *simple = nullptr;
    for (const SVerb &v : kSimple)
        if (SameWord(verb, v.word))
            simple = &v;
    if (!isPlay && !isStatus && simple == nullptr)
        return kMediaErrUnrecognizedCommand;

    // "stop" alone is a syntax error, while "stop other now" reports the unknown device before its
    // extra word is noticed.
    if (words.size() < 2 || words[1].quoted)
        return kMediaErrSyntax;
    if (!SameWord(words[1].text, kAlias))
        return kMediaErrUnknownDevice;

    if (isPlay)
        return ParsePlay(words, command);
    if (isStatus) {
        if (words.size() != 3 || words[2].quoted)
            return kMediaErrSyntax;
        if (SameWord(words[2].text, "length"))
            command.kind = SMediaCommand::EKind::StatusLength;
        else if (SameWord(words[2].text, "position"))
            command.kind = SMediaCommand::EKind::StatusPosition;
        else
            return kMediaErrSyntax;
        return kMediaOk;
    }
    if (words.size() != 2)
        return kMediaErrSyntax;
    // simple cannot be null here: play and status have returned, and an unknown verb was refused
    // above.
    command.kind = simple->kind;
    return kMediaOk;
}
