#include "app/PlayerApp.h"

#include "app/PlayerDlg.h"
#include "app/SessionEnd.h"

int CPlayerApp::InitInstance(SPlayerPlatform platform)
{
    CPlayerDlg dialog(std::move(platform));
    CSessionEnd sessionEnd([&dialog] { dialog.SystemShutdown(); });
    dialog.OnInitDialog();
    dialog.exec();
    return 0;
}
