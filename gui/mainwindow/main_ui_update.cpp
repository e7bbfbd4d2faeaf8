// The update check after the first connect: the gates, the address and paths, the download
// into the private folder, the hand-off to the service that starts the updater, and the
// manual-download box.
#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QMenu>
#include <QNetworkProxy>
#include <QPushButton>
#include <QSettings>

#include <cstring>
#include <memory>

#include "box_runner.h"
#include "ddm_log.h"
#include "download_dialog.h"
#include "host_system.h"
#include "language_setting.h"
#include "main_ui.h"
#include "main_ui_private.h"
#include "message_box.h"
#include "system_profile.h"
#include "ui_context.h"
#include "ui_handshake.h"
#include "ui_local_services.h"
#include "ui_support_wrappers.h"
#include "ui_update.h"
#include "update_plan.h"
#include "util_log.h"

namespace {

QString text(const char* key) { return LanguageSetting::getInstance()->getText(QLatin1String(key)); }

void info(const QString& line) { Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO, line); }

QNetworkProxy::ProxyType qtProxyType(int type) {
  switch (type) {
    case 1:
    case 3:
      return QNetworkProxy::HttpProxy;
    case 2:
    case 4:
      return QNetworkProxy::Socks5Proxy;
    default:
      return QNetworkProxy::NoProxy;
  }
}

QNetworkProxy configuredProxy() {
  const SystemProfile* profile = SystemProfile::getInstance();
  QNetworkProxy proxy;
  proxy.setType(qtProxyType(profile->getProxyType()));
  proxy.setHostName(profile->getProxyAddress());
  proxy.setPort(static_cast<quint16>(profile->getProxyPort()));
  proxy.setUser(profile->getProxyAccount());
  proxy.setPassword(profile->getProxyPassword());
  return proxy;
}

void putText(char* field, uint32_t size, const QString& value) {
  const QByteArray bytes = value.toLocal8Bit();
  Support_Sprintf(field, size, "%s", bytes.constData());
}

QString fieldText(const char* field, size_t size) {
  return QString::fromUtf8(field, static_cast<int>(strnlen(field, size)));
}

// The old installer waits beside the new one while it downloads.
void restoreBackup(const QString& installer) {
  const QString backup = installer + QStringLiteral(".bak");
  if (QFile::exists(backup)) QFile::rename(backup, installer);
}

}  // namespace

QString MainUI::MainUI_UI_GetNewVersion(QString newClientPath) {
  const QSettings settings(newClientPath, QSettings::IniFormat);
  const QString version = settings.value(QStringLiteral("GLOBAL/ClientVersion")).toString();
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_DEBUG, QStringLiteral("[Main ui get new version][") + version + QStringLiteral("]"));
  return version;
}

void MainUI::showUpdateFailed(const QString& url) {
  QMessageBox box(QMessageBox::Information, text("/UI_MAIN/UI_MAIN_ATUO_UPDATE_FAILED_TITLE"),
                  text("/UI_MAIN/UI_MAIN_ATUO_UPDATE_FAILED_MASSAGE"), QMessageBox::NoButton, nullptr,
                  Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  const QPushButton* downloadNew = box.addButton(text("/UI_MAIN/UI_MAIN_ATUO_UPDATE_FAILED_DOWN_NEW"), QMessageBox::AcceptRole);
  const QPushButton* useOld = box.addButton(text("/UI_MAIN/UI_MAIN_ATUO_UPDATE_FAILED_USE_OLD"), QMessageBox::RejectRole);
  Box_Exec(box, QStringLiteral("MainUI"));
  // The clicked button, not exec()'s opaque value for custom buttons.
  if (box.clickedButton() == downloadNew) {
    info(QStringLiteral("[Main ui update failed][choose OK]"));
    const QUrl address(url, QUrl::TolerantMode);
    // Only a web address goes to the browser; anything else could start a program.
    if (address.scheme() == QLatin1String("https") || address.scheme() == QLatin1String("http")) {
      QDesktopServices::openUrl(address);
    }
  } else if (box.clickedButton() == useOld) {
    info(QStringLiteral("[Main ui update failed][choose CANCEL]"));
  } else {
    info(QStringLiteral("[Main ui update failed][choose default]"));
  }
}

int MainUI::MainUI_UI_Update(UISSL_FIRST_CONN* sslFirstConn, UIFIRST_CONNECT_CONF_S* firstConnectReturn) {
  if (sslFirstConn == nullptr || firstConnectReturn == nullptr) return 1;
  UIContext* context = UIContext::getInstance();
  const QString tempFolder = updateTempFolder();
  info(QStringLiteral("[Show mainUI login key][") + tempFolder + QStringLiteral("]"));
  UIUPDATE_START_INFO_S record;
  Support_MemSet(&record, sizeof record, 0, sizeof record);

  int result = 1;
  std::unique_ptr<Dialog> dialog;
  const auto finish = [&]() {
    dialog.reset();
    info(QStringLiteral("[Downloading][Download is end]"));
    MainUI_SysTrayIcon_Changed(QStringLiteral("00"));
    context->setAuthKind(static_cast<int>(firstConnectReturn->uiAuthType));
    return result;
  };

  const bool newer = Process_Update(firstConnectReturn->uiVersionMajor, firstConnectReturn->uiVersionMinor) == 1;
  const PluginInfo* plugin = context->getPluginInfo();
  const QString option = QString::fromLocal8Bit(plugin->Option, static_cast<int>(strnlen(plugin->Option, sizeof plugin->Option)));
  const UpdateGate gate = updateGate(newer, context->getStartMode(), option, SystemProfile::getInstance()->getVersionCheck());
  if (gate.pluginFlag) record.pluginFlag = 'Y';
  context->setLatestVersion(gate.latest);
  if (!gate.download) return finish();

  info(QStringLiteral("[Downloading][need update]"));
  info(QStringLiteral("[Downloading][no integrity check of the installer is available: only a verified https source is taken]"));
  dialog = std::make_unique<Dialog>();

  QString folderReason;
  UpdateSource source;
  source.givenAddress = fieldText(firstConnectReturn->szUpdateLocation, sizeof firstConnectReturn->szUpdateLocation);
  source.requestGateway = fieldText(sslFirstConn->szGatewayAddr, sizeof sslFirstConn->szGatewayAddr);
  source.bestGateway = d->sslProfile != nullptr && d->sslProfile->AutoBest == 1;
  const UIGATEWAY_ENTRY_S* best = context->getFirstConnectConf();
  source.bestAddress = fieldText(best->Address, sizeof best->Address);
  source.bestPort = best->Port;
  source.systemType = context->getSystemType();
  source.applicationFolder = QCoreApplication::applicationDirPath();
  const UpdatePlan plan = planUpdate(source);
  if (plan.outcome == UpdatePlan::WrongType) {
    if (plan.given) {
      Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_ERROR,
                    QStringLiteral("[Downloading][the type is mistake, ") + plan.fileName + QStringLiteral("]"));
    } else {
      Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_ERROR,
                    QStringLiteral("[Downloading][the type is mistake, ") + plan.downloadAddress + QStringLiteral("]"));
    }
    showUpdateFailed(plan.downloadAddress);
    return finish();
  }
  if (plan.given) info(QStringLiteral("[Downloading][the type is ") + plan.packageType + QStringLiteral("]"));

  // The private folder only now: a wrong type never creates it.
  source.installerFolder = prepareInstallerFolder(tempFolder, &folderReason);
  const UpdatePlan paths = source.installerFolder.isEmpty() ? plan : planUpdate(source);
  if (source.installerFolder.isEmpty() || paths.outcome != UpdatePlan::Download) {
    Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_ERROR,
                  QStringLiteral("[Downloading][no safe installer path: ") +
                      (source.installerFolder.isEmpty() ? folderReason : paths.reason) + QStringLiteral("]"));
    showUpdateFailed(plan.downloadAddress);
    return finish();
  }
  const uint32_t enoughDisk = Process_EnoughDisk(QFile::encodeName(source.installerFolder).constData());

  d->trayMenu->setEnabled(false);
  putText(record.installerPath, sizeof record.installerPath, paths.installerPath);
  putText(record.updaterPath, sizeof record.updaterPath, paths.updaterPath);
  putText(record.downloadAddress, sizeof record.downloadAddress, paths.downloadAddress);
  Process_GetLoginUser(record.userName);

  dialog->setUrl(paths.downloadAddress);
  dialog->setTargetPath(paths.installerPath);
  dialog->setProxy(configuredProxy());

  const QString installer = paths.installerPath;
  if (QFile::exists(installer)) {
    QFile::rename(installer, installer + QStringLiteral(".bak"));
    info(QStringLiteral("[Downloading][there is a old version trelvio file.]"));
  }
  if (enoughDisk != 1) {
    restoreBackup(installer);
    d->trayMenu->setEnabled(true);
    return finish();
  }
  Util_HideMainWindow(this);
  info(QStringLiteral("[Downloading][enough free disk supplied]"));
  dialog->exec();

  if (!QFile::exists(installer)) {
    Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_WARN, QStringLiteral("[Downloading][Download failed. new file is not exist.]"));
    restoreBackup(installer);
    d->trayMenu->setEnabled(true);
    return finish();
  }
  info(QStringLiteral("[Downloading][Download seccessful. new file is exist.]"));
  info(QStringLiteral("isPlugin is ") + (record.pluginFlag == 'Y' ? QStringLiteral("Y") : QString()));
  char sendBuffer[sizeof record];
  Support_MemCpy(sendBuffer, sizeof sendBuffer, &record, sizeof record);
  if (Process_UpdateStart(sendBuffer, sizeof sendBuffer) != 0) {
    // The updater will not come: the user goes on with the old client.
    QFile::remove(installer);
    restoreBackup(installer);
    d->trayMenu->setEnabled(true);
    showNormal();
    Util_WarningBox(LanguageSetting::getInstance()->getGlobalText().OVERTIMEERROR, QStringLiteral("MainUI"), 0xFFFFFFFFu);
    return finish();
  }
  QFile::remove(installer + QStringLiteral(".bak"));
  // The installer replaces the running client; only the exit stays at hand.
  d->trayMenu->setEnabled(true);
  for (QAction* action : d->trayMenu->actions()) action->setEnabled(action == d->actExit);
  result = 0;
  return finish();
}
