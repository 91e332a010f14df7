#include "app/PlayerApp.h"

#include "app/PlayerDlg.h"
#include "app/SessionEnd.h"

int CPlayerApp::InitInstance(SPlayerPlatform platform, const Attach &attach)
{
    CPlayerDlg dialog(std::move(platform));
    CSessionEnd sessionEnd([&dialog] { dialog.SystemShutdown(); });
    dialog.OnInitDialog();
    std::unique_ptr<QObject> attached = attach ? attach(dialog) : nullptr;
    dialog.exec();
    attached.reset(); // before the window it follows
    return 0;
}
