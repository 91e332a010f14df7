// The media service's command parser: no bytes crash it, and every command it accepts is one of the forms
// of the grammar, checked here by a reading of its own.

#include "FuzzInput.h"

#include "platform/media/MediaCodes.h"
#include "platform/media/MediaCommand.h"

#include <string>
#include <string_view>
#include <vector>

namespace
{

// Changes A to Z only and depends on no locale, so any other byte of the input, also one above
// 0x7F, comes through as it was.
std::string Lower(std::string_view word)
{
    std::string out(word);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Splits at blanks and tabs only, a run of them counting as one: "stop \t mpeg" gives two words,
// while a line break stays inside its word. The views point into text, which must outlive them.
std::vector<std::string_view> Words(std::string_view text)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t')
            ++end;
        words.push_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

// True for plain digits that give expected. Leading zeros pass within the ten characters, so
// "0000000005" is 5; "2147483648" is refused, being one over the limit.
bool IsNumber(std::string_view word, std::uint32_t expected)
{
    if (word.empty() || word.size() > 10)
        return false;
    // Ten digits reach at most 9999999999, which 64 bits hold, so the sum cannot wrap before it
    // meets the limit.
    std::uint64_t v = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return v <= 0x7fffffffu && v == expected;
}

// The open command: open "PATH" and the two clauses in either order.
void CheckOpen(std::string_view text, const SMediaCommand &command)
{
    // The path runs from the first quote to the next one. There is no escape, so a path cannot
    // hold a quote itself.
    const std::size_t open = text.find('"');
    FUZZ_CHECK(open != std::string_view::npos);
    const std::size_t close = text.find('"', open + 1);
    FUZZ_CHECK(close != std::string_view::npos);
    // The count comes first because the next check takes word 0.
    FUZZ_CHECK(Words(text.substr(0, open)).size() == 1);
    FUZZ_CHECK(Lower(Words(text.substr(0, open))[0]) == "open");
    // The path is compared as written, with its case and blanks kept, unlike the words around it.
    FUZZ_CHECK(command.path == text.substr(open + 1, close - open - 1));
    FUZZ_CHECK(!command.path.empty());
    FUZZ_CHECK(command.path.find('\0') == std::string::npos);
    FUZZ_CHECK(command.path.find('"') == std::string::npos);
    std::vector<std::string> rest;
    for (std::string_view w : Words(text.substr(close + 1)))
        rest.push_back(Lower(w));
    // Whole lists are compared, so a missing, doubled or extra word after the path fails as well.
    const bool typeFirst = rest == std::vector<std::string>{"type", "mpegvideo", "alias", "mpeg"};
    const bool aliasFirst = rest == std::vector<std::string>{"alias", "mpeg", "type", "mpegvideo"};
    FUZZ_CHECK(typeFirst || aliasFirst);
}

void CheckOther(std::string_view text, const SMediaCommand &command)
{
    FUZZ_CHECK(text.find('"') == std::string_view::npos);
    const std::vector<std::string_view> words = Words(text);
    // The checks below read words 0 and 1, so this one has to stay ahead of them.
    FUZZ_CHECK(words.size() >= 2);
    FUZZ_CHECK(Lower(words[1]) == "mpeg");
    const std::string verb = Lower(words[0]);
    using EKind = SMediaCommand::EKind;
    // There is no default: a new kind needs a case of its own, or it would pass with only the
    // checks above.
    switch (command.kind) {
    case EKind::Play: {
        FUZZ_CHECK(verb == "play");
        // play mpeg from MS [notify], notify also before from.
        std::vector<std::string> rest;
        // rest starts at the third word, so rest[0] is words[2]; the numbers below are read from
        // words.
        for (std::size_t i = 2; i < words.size(); ++i)
            rest.push_back(Lower(words[i]));
        if (command.notify) {
            // The size makes words[3] and words[4] exist. In "play mpeg from 500 notify" the
            // number is words[3], in "play mpeg notify from 500" it is words[4].
            FUZZ_CHECK(rest.size() == 3);
            const bool after = rest[0] == "from" && rest[2] == "notify" && IsNumber(words[3], command.fromMs);
            const bool before = rest[0] == "notify" && rest[1] == "from" && IsNumber(words[4], command.fromMs);
            FUZZ_CHECK(after || before);
        } else {
            // Exactly two words, so a "notify" in the text that the parser did not report fails
            // here.
            FUZZ_CHECK(rest.size() == 2 && rest[0] == "from" && IsNumber(words[3], command.fromMs));
        }
        break;
    }
    case EKind::Pause:
        FUZZ_CHECK(verb == "pause" && words.size() == 2);
        break;
    case EKind::Resume:
        FUZZ_CHECK(verb == "resume" && words.size() == 2);
        break;
    case EKind::Stop:
        FUZZ_CHECK(verb == "stop" && words.size() == 2);
        break;
    case EKind::Close:
        FUZZ_CHECK(verb == "close" && words.size() == 2);
        break;
    case EKind::StatusLength:
        FUZZ_CHECK(verb == "status" && words.size() == 3 && Lower(words[2]) == "length");
        break;
    case EKind::StatusPosition:
        FUZZ_CHECK(verb == "status" && words.size() == 3 && Lower(words[2]) == "position");
        break;
    // The entry point sends Open to CheckOpen(), so this case must not be reached.
    case EKind::Open:
        FUZZ_CHECK(false);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The view carries its length, so zero bytes in the input reach the parser and do not end the
    // text.
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    SMediaCommand command;
    const int result = ParseMediaCommand(text, command);
    // A refusal must be one of these three errors; what command holds then is not looked at.
    FUZZ_CHECK(result == kMediaOk || result == kMediaErrUnrecognizedCommand || result == kMediaErrSyntax ||
               result == kMediaErrUnknownDevice);
    if (result != kMediaOk)
        return 0;
    if (command.kind == SMediaCommand::EKind::Open)
        CheckOpen(text, command);
    else
        CheckOther(text, command);
    return 0;
}
