#pragma once
// The matching behind Jump to Track: each entry is known by the text the list
// shows and its path; a query matches an entry when every word of it (split
// at blanks) occurs in either, ignoring letter case and accents ("beyonce"
// finds "Beyoncé", "BATS" finds "bats"). Matches come in list order.
//
// The folded texts of all entries sit in one block, each entry's ended by a
// NUL, so a word is looked for with one pass of memmem over the block. A
// query that only narrows the last one (more letters, another word) searches
// among the last matches alone, and the answers to the last few queries are
// kept, so typing and taking letters back stay fast over long lists.
//
// Plain data over QtCore's Unicode tables; not thread-safe, any one thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CJumpFilter
{
  public:
    // Forgets every entry and the last query.
    void Clear();
    void Reserve(size_t entries, size_t bytes);
    // Adds the next entry: what it shows and its path (both UTF-8).
    void Add(std::string_view shown, std::string_view path);
    int Count() const { return static_cast<int>(m_starts.size()); }

    // The entries (their indices, in order) that match query.
    const std::vector<int> &Filter(std::string_view query);
    const std::vector<int> &Matches() const { return m_matches; }

    // text in the form that is compared: case-folded, accents taken off,
    // blanks and NUL bytes made single spaces.
    static std::string Fold(std::string_view text);
    // The folded words of a query.
    static std::vector<std::string> Words(std::string_view query);

  private:
    void AppendFolded(std::string_view text);

    std::string m_block;
    std::vector<std::uint32_t> m_starts; // where each entry begins in the block
    std::vector<std::string> m_words;    // of the last query
    std::vector<int> m_matches;
    bool m_filtered = false; // m_matches answers m_words
    // The last few queries (their words) and their matches, newest last.
    std::vector<std::pair<std::vector<std::string>, std::vector<int>>> m_recent;
};
