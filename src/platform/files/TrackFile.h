#pragma once
// Playlist entries come from anywhere (a list file, the command line, a second start, D-Bus), so an entry is
// read as a track only when it is a regular file. A directory, device, FIFO or socket, and any file of the
// kernel's own file systems (/proc, /sys and the like, whose "regular" files may block, never end or have
// side effects when read), are refused without being read and without waiting on them.
//
// Plain POSIX, no Qt; any thread. Nothing throws.

#include <string>

// Why an entry that names no file system error is refused: not a regular file, or a file of the kernel.
inline constexpr int kTrackNotRegular = 0x10000;
inline constexpr int kTrackKernelFile = 0x10001;
inline constexpr int kTrackNulInPath = 0x10002;

// 0 when path names a regular file outside the kernel's file systems (symbolic links followed); else a
// negative errno value (-ENOENT, -EACCES, -EISDIR, ...) or -kTrackNotRegular, -kTrackKernelFile,
// -kTrackNulInPath. Only stat()s: never opens, never blocks on a FIFO.
int CheckTrackFile(const std::string &path);

// Checks as above, opens read-only, non-blocking and close-on-exec (so a FIFO put in the file's place
// between the check and the open cannot block), and checks the open file again with fstat(). Returns the
// descriptor, back in blocking mode, or a negative value as CheckTrackFile.
int OpenTrackFile(const std::string &path);

// A few words on why: "a folder", "not a regular file (a device, FIFO or socket)", ...
std::string TrackFileProblem(int error);
