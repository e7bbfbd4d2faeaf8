// The main window's members besides its form.
#pragma once

#include <QList>

#include "ui_config_records.h"

class MComboboxItem;
class PluginThread;
class QAction;
class QListWidget;
class QMenu;
class QProcess;
class UrgentThread;

struct MainUIPrivate {
  MComboboxItem* newConnectItem = nullptr;
  QListWidget* connectList = nullptr;
  QSystemTrayIcon* trayIcon = nullptr;
  QMenu* trayMenu = nullptr;
  QMenu* helpMenu = nullptr;
  QAction* actShowMain = nullptr;
  QAction* actConnect = nullptr;
  QAction* actDisconnect = nullptr;
  QAction* actChangePwd = nullptr;
  QAction* actOption = nullptr;
  QAction* actAbout = nullptr;
  QAction* actExit = nullptr;
  QAction* actHelp = nullptr;
  QAction* actFaultReport = nullptr;
  QAction* actCancelAutoLogin = nullptr;
  UrgentThread* urgentThread = nullptr;
  PluginThread* pluginThread = nullptr;
  QProcess* helpProcess = nullptr;
  int32_t lastSessionRow = -1;
  UISSL_PROFILE_S* sslProfile = nullptr;
  QList<int> pendingPluginLogins;
  bool loginDialogOpen = false;
  bool changePwdOpen = false;
  bool faultReportOpen = false;
  bool optionOpen = false;
  bool aboutOpen = false;
};
