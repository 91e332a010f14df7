/*
 * Turns a mixed list of paths into one flat list of entries to play. ExpandPaths makes each path
 * absolute, asks the file system what it is, then walks it as a folder, parses it as a playlist or
 * appends it as it stands. These branches append to the same vector, so the order given is kept; a
 * path that fails goes to the missing list instead and the loop carries on.
 */
#include "desktop/FileExpansion.h"

#include "platform/media/AudioFileTypes.h"
#include "playlist/ListFile.h"
#include "playlist/ListFormat.h"
#include "text/NaturalOrder.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
// Folds only A to Z, whatever the locale, so other bytes must match exactly: "Mix.M3U8" ends with
// ".m3u8".
bool EndsWithNoCase(const std::string &text, std::string_view tail)
{
    if (text.size() < tail.size())
        return false;
    return std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                      [](char a, char b) {
                          const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
                          return lower(a) == lower(b);
                      });
}

void AddFolder(const fs::path &folder, std::vector<std::string> &entries)
{
    std::vector<std::string> found;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    // An error ends the walk, but what was found before it is still sorted and added.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // Kept apart from the walk's own error, so that one file that cannot be examined is
        // skipped without ending the walk.
        std::error_code ignored;
        if (IsAudioFileName(it->path().native()) && it->is_regular_file(ignored))
            found.push_back(it->path().native());
    }
    std::sort(found.begin(), found.end(), NaturalLess);
    entries.insert(entries.end(), found.begin(), found.end());
}

void AddPlaylist(const std::string &path, std::vector<std::string> &entries)
{
    try {
        std::string content;
        ReadListFile(path, content);
        const ListFileEntries list = ParseListFile(std::move(content), FolderOfListPath(path));
        ReportRefusedLines(path, list.refused);
        for (size_t i = 0; i < list.Count(); ++i)
            entries.emplace_back(list.Entry(i));
    } catch (const std::bad_alloc &) {
        // Not a playlist that fits in memory: it adds nothing.
    }
}
} // namespace

bool IsPlaylistName(const std::string &path)
{
    return EndsWithNoCase(path, ".m3u") || EndsWithNoCase(path, ".m3u8");
}

SExpandedPaths ExpandPaths(const std::vector<std::string> &paths)
{
    SExpandedPaths result;
    for (const std::string &given : paths) {
        std::error_code error;
        if (given.empty()) {
            result.m_missing.push_back(given);
            continue;
        }
        // With /home/u as the working folder, "../a.m3u" becomes "/home/a.m3u".
        fs::path path = fs::absolute(fs::path(given), error).lexically_normal();
        if (error) {
            result.m_missing.push_back(given);
            continue;
        }
        const fs::file_status status = fs::status(path, error);
        // A path that exists but cannot be examined, for lack of permission for example, counts as
        // missing too.
        if (error || !fs::exists(status)) {
            result.m_missing.push_back(given);
        } else if (fs::is_directory(status)) {
            // Tested before the name, so a folder called "mix.m3u" is walked and not parsed as a
            // playlist.
            AddFolder(path, result.m_entries);
        } else if (IsPlaylistName(path.native())) {
            AddPlaylist(path.native(), result.m_entries);
        } else {
            result.m_entries.push_back(path.native());
        }
    }
    return result;
}
