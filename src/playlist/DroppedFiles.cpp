/*
 * Looks up what each dropped path is on disk and appends its entries to one shared vector, so the
 * order between drops holds. EntriesFromDroppedPaths picks the branch, and the two Add helpers
 * only append to the vector they are handed. A path whose status cannot be read is passed over and
 * the rest still count.
 */
#include "playlist/DroppedFiles.h"

#include "platform/media/AudioFileTypes.h"
#include "playlist/ListFile.h"
#include "playlist/ListFormat.h"
#include "text/NaturalOrder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <new>
#include <string_view>
#include <system_error>

namespace
{

// Only path is lowered, so suffix must be given in lower case: "A.M3U" matches ".m3u". The length
// test keeps the substr offset from wrapping below zero.
bool HasSuffix(std::string_view path, std::string_view suffix)
{
    if (path.size() <= suffix.size())
        return false;
    const std::string_view tail = path.substr(path.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
    });
}

void AddFolder(const std::string &folder, std::vector<std::string> &out)
{
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    // An error while stepping ends the walk; what was found before it is still sorted and added.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string &path = it->path().native();
        std::error_code typeError;
        if (IsAudioFileName(path) && it->is_regular_file(typeError))
            found.push_back(path);
    }
    // Sorted apart from out, so entries of earlier drops keep their places.
    std::sort(found.begin(), found.end(), NaturalLess);
    out.insert(out.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

void AddListFile(const std::string &path, std::vector<std::string> &out)
{
    try {
        std::string content;
        ReadListFile(path, content);
        const ListFileEntries entries = ParseListFile(std::move(content), FolderOfListPath(path));
        ReportRefusedLines(path, entries.refused);
        for (size_t i = 0; i < entries.Count(); ++i)
            out.emplace_back(entries.Entry(i));
    } catch (const std::bad_alloc &) {
        // A file too large for memory is no playlist.
    }
}

} // namespace

std::vector<std::string> EntriesFromDroppedPaths(const std::vector<std::string> &paths)
{
    namespace fs = std::filesystem;
    std::vector<std::string> entries;
    for (const std::string &path : paths) {
        std::error_code ec;
        const fs::file_status status = fs::status(path, ec);
        if (ec)
            continue;
        // Links are followed here, so a dropped link to a folder is searched. The folder test
        // comes first: a folder named "x.m3u" is searched, not parsed.
        if (fs::is_directory(status))
            AddFolder(path, entries);
        else if (fs::is_regular_file(status) && HasSuffix(path, ".m3u"))
            AddListFile(path, entries);
        else if (fs::is_regular_file(status) && IsAudioFileName(path))
            entries.push_back(path);
    }
    return entries;
}
