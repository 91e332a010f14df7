#pragma once

// File access for playlist files, apart from their format (ListFormat.h).
// All calls block on the file system; they are meant for the window thread.
// Paths are byte strings, passed to the system unchanged. Nothing throws.

#include <string>
#include <string_view>

// Name of the list file that keeps the playlist between runs.
inline constexpr std::string_view kListFileName = "MP3List.m3u";

// The list file's path: "<data>/kestrofon/MP3List.m3u", where <data> is
// xdgDataHome when it is an absolute path, else "<home>/.local/share".
// Empty when neither gives an absolute folder.
std::string ListFilePathFor(const char *xdgDataHome, const char *home);
// The same for this process: $XDG_DATA_HOME, $HOME, else the password entry.
std::string DefaultListFilePath();

// Makes folder and any missing parents (new ones private to the user).
// True when folder then exists as a folder. On failure errno says why, and
// notMade (may be null) names the folder that could not be made.
bool MakeFolders(std::string_view folder, std::string *notMade = nullptr);

// The largest playlist file read: far beyond any real list (about ten million
// entries), far below what would exhaust memory.
inline constexpr long long kMaxListFileBytes = 1LL << 30;

// Reads a whole playlist file into content, creating it empty when it does
// not exist. Only regular files are read (a pipe or device is refused rather
// than waited on), and none larger than kMaxListFileBytes. False on failure,
// with content holding what was read.
bool ReadListFile(const std::string &path, std::string &content);

// Replaces the file at path by content without ever leaving a half-written
// file: writes a temporary file in the same folder, flushes it to disk and
// renames it over the old one. A symbolic link is followed, so the file it
// names is replaced and the link kept. An existing file's permission bits are
// kept. False on failure, in which case the old file is as it was and no
// temporary file is left behind.
bool WriteFileAtomically(const std::string &path, std::string_view content);

// Removes the temporary files that saves of the file at path left behind when
// their process was killed half-way (".<name>.tmp-<pid>-…" beside the file a
// save replaces). One is kept while the process its name gives may still be
// writing it: a live process of this program (named "kestrofon", or as this
// process is) that started before the file was last written; a pid that has
// been reused since names a process that started later. Returns how many
// were removed.
int RemoveStaleTempFiles(const std::string &path);

// Moves the file at path out of the way to "<path><suffix>", or "<path><suffix>.N" with the first N from 1
// that names nothing yet. Returns the new path, or an empty string when it could not be moved.
std::string MoveFileAside(const std::string &path, std::string_view suffix);

// Sets the permission bits of the file at path to those of a newly made private-to-nobody file: 0644 less
// the process's umask. False on failure.
bool SetOrdinaryMode(const std::string &path);
