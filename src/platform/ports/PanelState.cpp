#include "platform/ports/PanelState.h"

bool PanelState::Apply(std::uint8_t command, std::uint8_t data)
{
    switch (command) {
    case 0xC1:
        playerState = data;
        if (data == 3)
            goodbye = 0;
        break;
    case 0xC2:
        displayOn = data;
        break;
    case 0xC3:
        trackLow = data;
        break;
    case 0xC4:
        trackHigh = data;
        break;
    case 0xC5:
        indicators = data;
        break;
    case 0xC6:
        seconds = data;
        break;
    case 0xC7:
        minutes = data;
        break;
    case 0xC8:
        goodbye = 1;
        break;
    default:
        return false;
    }
    ++commandCount;
    return true;
}
