// The list-file reader and writer: whatever the bytes, parsing, writing and parsing again gives the same
// entries.

#include "FuzzInput.h"

#include "playlist/ListFormat.h"

#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string content(reinterpret_cast<const char *>(data), size);
    const ListFileEntries first = ParseListFile(content, "/music/lists");

    std::vector<std::string_view> entries;
    for (std::size_t i = 0; i < first.Count(); ++i) {
        FUZZ_CHECK(!first.Entry(i).empty());
        entries.push_back(first.Entry(i));
    }
    const std::string written = FormatListFile(entries);
    const ListFileEntries second = ParseListFile(written, "/elsewhere");

    FUZZ_CHECK(second.Count() == first.Count());
    for (std::size_t i = 0; i < first.Count(); ++i)
        FUZZ_CHECK(second.Entry(i) == first.Entry(i));
    return 0;
}
