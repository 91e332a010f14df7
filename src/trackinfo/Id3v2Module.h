#pragma once
// Loading the reader module of Id3v2Reader.h, shared by the title and the
// description code. Any thread.

// The module's entry point by name, loading the module on the first call;
// null (said once on standard error) when the module or the entry is missing.
void *Id3v2ModuleEntry(const char *symbol);
