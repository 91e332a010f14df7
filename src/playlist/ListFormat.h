#pragma once

// The playlist file format, as pure functions over bytes: the list file and
// M3U playlists alike hold one path per line, each line ended by CR LF, with
// no header. Paths are bytes and are never converted.

#include <span>
#include <string>
#include <string_view>
#include <vector>

// Entries read from a file, as spans of one byte buffer: the file's content
// as read, followed by any entry that had to be rewritten.
struct ListFileEntries {
    struct Span {
        size_t offset = 0;
        size_t size = 0;
    };
    std::string bytes;
    std::vector<Span> spans;
    // Lines left out because no path can hold them (a NUL byte, or a file://
    // URI that decodes to one).
    size_t refused = 0;

    size_t Count() const { return spans.size(); }
    std::string_view Entry(size_t i) const { return std::string_view(bytes).substr(spans[i].offset, spans[i].size); }
};

// The entries of a playlist file's content. folder is the absolute folder of
// the file; relative entries are taken relative to it, as M3U means them.
// - A line ends at LF; a CR right before it is dropped; the last line needs no
//   end. Lines have no length limit.
// - A UTF-8 byte-order mark at the start and a DOS end-of-file byte (0x1A) as
//   the very last byte are not content.
// - Empty lines and lines beginning with '#' (extended M3U) are skipped;
//   lines that hold a NUL byte, or whose file:// URI decodes to one, are
//   counted in refused and skipped.
// - An entry beginning with '/' stays byte for byte; a file:// URI becomes its
//   local path; another URI (scheme://...) stays as it is; anything else is
//   joined to folder.
ListFileEntries ParseListFile(std::string content, std::string_view folder);

// The file content for entries: each entry followed by CR LF; nothing for an
// empty list. An absolute path holding a line feed or carriage return, which
// one line cannot carry, is written as a file:// URI that ParseListFile turns
// back into it. An entry with a NUL byte, or another one with a line break,
// is left out: no line can carry it.
std::string FormatListFile(std::span<const std::string_view> entries);

// The folder part of a playlist path, made absolute against the working
// folder when it is relative. "/a/b.m3u" gives "/a"; "/b.m3u" gives "/".
std::string FolderOfListPath(std::string_view path);

// Says on standard error how many lines of the list at path were refused;
// nothing when none were.
void ReportRefusedLines(std::string_view path, size_t refused);
