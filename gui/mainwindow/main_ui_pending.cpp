// The slots whose work comes with the login, the notifications and the plugin requests:
// until then each logs that it was reached.
#include "ddm_log.h"
#include "main_ui.h"
#include "util_log.h"

void MainUI::notBuiltYet(const char* slot) {
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_DEBUG,
                QStringLiteral("[") + QLatin1String(slot) + QStringLiteral("][not built yet]"));
}

void MainUI::pluginInit() { notBuiltYet("pluginInit"); }
void MainUI::MainUI_LoginKey_Show() { notBuiltYet("MainUI_LoginKey_Show"); }
void MainUI::showConnectSuccess() { notBuiltYet("showConnectSuccess"); }
void MainUI::MainUI_VnicError_Message() { notBuiltYet("MainUI_VnicError_Message"); }
void MainUI::MainUI_DhcpError_Message() { notBuiltYet("MainUI_DhcpError_Message"); }
void MainUI::MainUI_GlobalLogin_GetLoginReturn_Update(bool) { notBuiltYet("MainUI_GlobalLogin_GetLoginReturn_Update"); }
void MainUI::MainUI_UrgentLogout_Message() { notBuiltYet("MainUI_UrgentLogout_Message"); }
void MainUI::MainUI_CnemReconn_Fail_Message() { notBuiltYet("MainUI_CnemReconn_Fail_Message"); }
void MainUI::MainUI_ShowSlot(bool) { notBuiltYet("MainUI_ShowSlot"); }
void MainUI::MainUI_SetAutoFlagSlot(bool) { notBuiltYet("MainUI_SetAutoFlagSlot"); }
void MainUI::MainUI_UI_Show_Style(int, QString) { notBuiltYet("MainUI_UI_Show_Style"); }
void MainUI::MainUI_FirstLogin_ModifyPSWD() { notBuiltYet("MainUI_FirstLogin_ModifyPSWD"); }
void MainUI::MainUI_Plugin_Login(QString, QString, QString) { notBuiltYet("MainUI_Plugin_Login"); }
void MainUI::MainUI_Plugin_Stop_CNEM() { notBuiltYet("MainUI_Plugin_Stop_CNEM"); }
void MainUI::MainUI_Plugin_Start_CNEM() { notBuiltYet("MainUI_Plugin_Start_CNEM"); }
void MainUI::MainUI_Plugin_ReadEventQueue() { notBuiltYet("MainUI_Plugin_ReadEventQueue"); }
void MainUI::MainUI_Plugin_SetLoginkeyUIExist() { notBuiltYet("MainUI_Plugin_SetLoginkeyUIExist"); }
void MainUI::MainUI_Plugin_HostCheck() { notBuiltYet("MainUI_Plugin_HostCheck"); }
void MainUI::MainUI_Plugin_CacheClear(int) { notBuiltYet("MainUI_Plugin_CacheClear"); }
void MainUI::MainUI_Plugin_GetInfo() { notBuiltYet("MainUI_Plugin_GetInfo"); }
void MainUI::MainUI_Plugin_Logout() { notBuiltYet("MainUI_Plugin_Logout"); }
void MainUI::MainUI_Plugin_Urgent_Logout() { notBuiltYet("MainUI_Plugin_Urgent_Logout"); }
void MainUI::MainUI_Plugin_Show_Main() { notBuiltYet("MainUI_Plugin_Show_Main"); }
