#pragma once
// The application object: runs the player window modally and ends the
// program when it closes.

#include "app/PlayerPlatform.h"

class CPlayerApp {
public:
    // Runs the player window until it ends; returns the program's exit code.
    int InitInstance(SPlayerPlatform platform);
};
