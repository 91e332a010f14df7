#pragma once
// A log of the moments of the program's start, for the start-up benchmark:
// with KESTROFON_STARTUP_TRACE set in the environment, each mark writes one
// line to standard error,
//   kestrofon-startup WALL_US CPU_US QUEUED_US SWITCHES NAME
// the wall-clock time (microseconds since the epoch, so that a caller that
// noted when it started the program can subtract), the calling thread's CPU
// time and its time spent ready but waiting for a processor (both from the
// scheduler, so a busy machine shows as queued time rather than as work), and
// its voluntary context switches so far (each one a wait: on a lock, a reply,
// a file). Without the variable a mark costs one test of a cached flag.
//
// Any thread; the lines of different threads do not interleave.

// Writes the line for the moment named (a literal without spaces is easiest to read).
void MarkStartup(const char *name);
// True when marks are written.
bool StartupTraced();
