/*
 * Decodes one command and data pair at a time into the panel's fields.
 */
#include "platform/ports/PanelState.h"

#include "platform/ports/EcPorts.h"

bool PanelState::Apply(std::uint8_t command, std::uint8_t data)
{
    switch (command) {
    case kPanelPlayerState:
        playerState = data;
        // Only the value 3 clears the goodbye mark; 0 and 1 leave it set.
        if (data == 3)
            goodbye = 0;
        break;
    case kPanelDisplay:
        displayOn = data;
        break;
    case kPanelTrackLow:
        trackLow = data;
        break;
    case kPanelTrackHigh:
        trackHigh = data;
        break;
    case kPanelIndicators:
        indicators = data;
        break;
    case kPanelSeconds:
        seconds = data;
        break;
    case kPanelMinutes:
        minutes = data;
        break;
    case kPanelGoodbye:
        // The data byte is ignored here.
        goodbye = 1;
        break;
    default:
        return false;
    }
    // Unknown commands have already returned, so they are not counted.
    ++commandCount;
    return true;
}
