/*
 * Finds functions of a separately built library by name at run time, so a missing library yields
 * null pointers and a message on standard error.
 */
#include "trackinfo/Id3v2Module.h"

#include "trackinfo/Id3v2Reader.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace
{
// The reader module, found from the running program: bin/../<module folder>.
// Loaded once; null (and said once on standard error) when it cannot be.
void *ModuleHandle()
{
    // C++ runs this initialiser once even when threads race here; a null result is kept too, so a
    // failed load is not retried.
    static void *const handle = []() -> void * {
        std::error_code error;
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) {
            std::fprintf(stderr, "kestrofon: cannot find the program's own folder; ID3v2 tags are not read\n");
            return nullptr;
        }
        const std::filesystem::path module = program.parent_path() / KESTROFON_ID3V2_MODULE_FROM_BIN / kId3v2ModuleName;
        // RTLD_NOW makes unresolved symbols fail here, not in a later call; RTLD_LOCAL keeps the
        // module's symbols out of other libraries' lookups.
        void *loaded = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (loaded == nullptr)
            std::fprintf(stderr, "kestrofon: %s; ID3v2 tags are not read\n", dlerror());
        return loaded;
    }();
    return handle;
}
} // namespace

void *Id3v2ModuleEntry(const char *symbol)
{
    void *handle = ModuleHandle();
    if (handle == nullptr)
        return nullptr;
    // The handle is never closed, so the returned address stays valid.
    void *entry = dlsym(handle, symbol);
    if (entry == nullptr)
        std::fprintf(stderr, "kestrofon: the ID3v2 reader module has no %s; ID3v2 tags are not read\n", symbol);
    return entry;
}
