#include "playlist/JumpFilter.h"

#include <QString>

#include <algorithm>
#include <cstring>

namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '\0';
}

// Every word occurs in the entry text [begin, end).
bool HoldsAll(const char *begin, const char *end, const std::vector<std::string> &words, size_t from)
{
    for (size_t w = from; w < words.size(); ++w)
        if (!::memmem(begin, static_cast<size_t>(end - begin), words[w].data(), words[w].size()))
            return false;
    return true;
}

// Every old word lies within one of the new words: whatever the new words match, the old ones matched.
bool Narrows(const std::vector<std::string> &now, const std::vector<std::string> &before)
{
    return std::all_of(before.begin(), before.end(), [&now](const std::string &old) {
        return std::any_of(now.begin(), now.end(),
                           [&old](const std::string &word) { return word.find(old) != std::string::npos; });
    });
}

// Appends text folded, when it can be done byte by byte: ASCII, and the accented Latin letters whose
// decomposition is a plain letter and an accent ("é", "Ñ"; not "ß" or "ø", which Unicode folds otherwise).
// False, with out as it was, when the text needs the full rules.
bool FoldQuickly(std::string_view text, std::string &out)
{
    // U+00C0..U+00FF by their second UTF-8 byte (0x80..0xBF); 0: not a letter with an accent.
    static constexpr char kBase[64 + 1] = "aaaaaa\0ceeeeiiii\0nooooo\0\0uuuuy\0\0"
                                          "aaaaaa\0ceeeeiiii\0nooooo\0\0uuuuy\0y";
    const size_t size = out.size();
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) < 0x80) {
            out.push_back(IsBlank(c) ? ' ' : c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
            continue;
        }
        const unsigned next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (static_cast<unsigned char>(c) != 0xC3 || next < 0x80 || next > 0xBF || kBase[next - 0x80] == 0) {
            out.resize(size);
            return false;
        }
        out.push_back(kBase[next - 0x80]);
        ++i;
    }
    return true;
}
} // namespace

std::string CJumpFilter::Fold(std::string_view text)
{
    std::string folded;
    folded.reserve(text.size());
    if (FoldQuickly(text, folded))
        return folded;
    // Compatibility decomposition splits "é" into "e" and its accent, "ﬁ" into "fi"; the marks go.
    const QString decomposed =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).normalized(QString::NormalizationForm_KD);
    QString plain;
    plain.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.isMark())
            continue;
        if (c == u'\u00DF' || c == u'\u1E9E') // QString folds letter by letter, but "ß" is "ss" when folded
            plain.append(QStringLiteral("ss"));
        else
            plain.append(c.isSpace() || c.isNull() ? QChar(u' ') : c);
    }
    return plain.toCaseFolded().toStdString();
}

std::vector<std::string> CJumpFilter::Words(std::string_view query)
{
    const std::string folded = Fold(query);
    std::vector<std::string> words;
    size_t at = 0;
    while (at < folded.size()) {
        const size_t end = std::min(folded.find(' ', at), folded.size());
        if (end > at)
            words.emplace_back(folded.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

void CJumpFilter::Clear()
{
    m_block.clear();
    m_starts.clear();
    m_words.clear();
    m_matches.clear();
    m_recent.clear();
    m_filtered = false;
}

void CJumpFilter::Reserve(size_t entries, size_t bytes)
{
    m_starts.reserve(entries);
    m_block.reserve(bytes);
}

void CJumpFilter::AppendFolded(std::string_view text)
{
    if (!FoldQuickly(text, m_block))
        m_block += Fold(text);
}

void CJumpFilter::Add(std::string_view shown, std::string_view path)
{
    m_starts.push_back(static_cast<std::uint32_t>(m_block.size()));
    AppendFolded(shown);
    m_block.push_back('\n'); // no word holds a blank, so none spans the two
    AppendFolded(path);
    m_block.push_back('\0');
    m_recent.clear();
    m_filtered = false;
}

const std::vector<int> &CJumpFilter::Filter(std::string_view query)
{
    std::vector<std::string> words = Words(query);
    const int count = Count();
    const auto entryEnd = [this, count](int i) {
        return m_block.data() + (i + 1 < count ? m_starts[static_cast<size_t>(i) + 1] : m_block.size());
    };
    const auto known =
        std::find_if(m_recent.begin(), m_recent.end(), [&words](const auto &r) { return r.first == words; });
    if (known != m_recent.end()) {
        m_matches = known->second;
    } else if (words.empty()) {
        m_matches.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            m_matches[static_cast<size_t>(i)] = i;
    } else if (m_filtered && Narrows(words, m_words)) {
        std::erase_if(m_matches, [&](int i) {
            return !HoldsAll(m_block.data() + m_starts[static_cast<size_t>(i)], entryEnd(i), words, 0);
        });
    } else {
        // The first word in one pass over the block; the others within its matches.
        m_matches.clear();
        const std::string &first = words.front();
        const char *begin = m_block.data();
        const char *end = begin + m_block.size();
        const char *at = begin;
        int entry = 0;
        while (at < end) {
            const void *hit = ::memmem(at, static_cast<size_t>(end - at), first.data(), first.size());
            if (!hit)
                break;
            const auto offset = static_cast<std::uint32_t>(static_cast<const char *>(hit) - begin);
            while (entry + 1 < count && m_starts[static_cast<size_t>(entry) + 1] <= offset)
                ++entry;
            const char *entryStart = begin + m_starts[static_cast<size_t>(entry)];
            const char *next = entryEnd(entry);
            if (HoldsAll(entryStart, next, words, 1))
                m_matches.push_back(entry);
            at = next;
        }
    }
    if (known == m_recent.end()) {
        constexpr size_t kRecent = 8;
        if (m_recent.size() == kRecent)
            m_recent.erase(m_recent.begin());
        m_recent.emplace_back(words, m_matches);
    }
    m_words = std::move(words);
    m_filtered = true;
    return m_matches;
}
