/*
 * Splits the entries by whether a decoder opens for them, keeping the given order in both lists.
 */
#include "desktop/PlayableEntries.h"

#include "platform/media/MediaCodes.h"
#include "platform/media/DecoderRegistry.h"

#include <memory>

SPlayableEntries SortPlayable(const std::vector<std::string> &entries)
{
    SPlayableEntries sorted;
    for (const std::string &entry : entries) {
        // Scoped to one pass, so each decoder is released before the next entry opens.
        std::unique_ptr<IDecoder> decoder;
        const int result = OpenDecoder(entry, decoder);
        if (result == kMediaOk)
            sorted.m_playable.push_back(entry);
        else
            sorted.m_refused.push_back({entry, MediaErrorText(result)});
    }
    return sorted;
}
