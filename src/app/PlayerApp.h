#pragma once
// The application object: runs the player window modally and ends the
// program when it closes.

#include "app/PlayerPlatform.h"

#include <QObject>

#include <functional>
#include <memory>

class CPlayerDlg;

class CPlayerApp
{
  public:
    // Whatever joins the player once its window is set up (the desktop's
    // control, files to open); what it returns lives until the window ends.
    using Attach = std::function<std::unique_ptr<QObject>(CPlayerDlg &)>;

    // Runs the player window until it ends; returns the program's exit code.
    int InitInstance(SPlayerPlatform platform, const Attach &attach = {});
};
