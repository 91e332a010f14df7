/*
 * Builds the player window on the stack, sets it up, lets the caller attach to it, then blocks
 * until it closes.
 */
#include "app/PlayerApp.h"

#include "app/PlayerDlg.h"
#include "app/SessionEnd.h"
#include "platform/system/StartupTrace.h"

int CPlayerApp::InitInstance(SPlayerPlatform platform, const Attach &attach)
{
    CPlayerDlg dialog(std::move(platform));
    MarkStartup("window-built");
    // Declared after the dialog, so destroyed before it: the captured reference never dangles.
    CSessionEnd sessionEnd([&dialog] { dialog.SystemShutdown(); });
    dialog.OnInitDialog();
    MarkStartup("window-set-up");
    std::unique_ptr<QObject> attached = attach ? attach(dialog) : nullptr;
    dialog.exec();
    attached.reset(); // before the window it follows
    return 0;
}
