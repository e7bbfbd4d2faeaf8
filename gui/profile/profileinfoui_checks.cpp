// What the editor checks before a profile is written: the two page checks with their field
// checks, the free-name test against the profile folder, the address rules and the checks
// the gateway list runs before it adds a row.
#include <QDir>
#include <QFileInfo>
#include <QRegExp>
#include <QRegExpValidator>
#include <QTreeWidgetItemIterator>

#include "box_runner.h"
#include "ddm_log.h"
#include "input_validators.h"
#include "language_setting.h"
#include "profileinfoui.h"
#include "text_helpers.h"
#include "ui_context.h"
#include "ui_folders.h"
#include "ui_profileinfoui.h"
#include "util_log.h"
#include "vos_host_path.h"

#ifdef _WIN32
#include <QTextCodec>
#endif

namespace {

// The record fields' sizes less their terminator.
constexpr int kAddressBytes = 127;
constexpr int kPresharedKeyBytes = 128;

QString text(const QString& key) { return LanguageSetting::getInstance()->getText(key); }

void mark(QWidget* field, const char* key) { Util_SetErrorBorderStyle(field, text(QString::fromLatin1(key))); }

bool wholeTextAcceptable(const QString& pattern, const QString& value) {
  QRegExpValidator validator(QRegExp(pattern, Qt::CaseSensitive, QRegExp::RegExp));
  QString copy = value;
  int position = 0;
  return validator.validate(copy, position) == QValidator::Acceptable;
}

bool isAsciiLetter(QChar c) { return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')); }
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The profile folder as this host's file functions take it; empty when the service client
// knows no application-data folder.
QString profileFolder() {
  const char* path = Process_GetProfilePath();
  if (path == nullptr) return QString();
  const std::string host = vosHostPath(path);
#ifdef _WIN32
  QTextCodec* codec = QTextCodec::codecForName("GBK");
  return codec != nullptr ? codec->toUnicode(host.c_str()) : QString::fromLocal8Bit(host.c_str());
#else
  return QString::fromLocal8Bit(host.c_str());
#endif
}

}  // namespace

bool ProfileInfoUI::isIPv4Address(const QString& value) {
  return wholeTextAcceptable(QStringLiteral("((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)"), value) ||
         wholeTextAcceptable(QStringLiteral("[0-9]{0,127}"), value);
}

bool ProfileInfoUI::isHostName(const QString& value) {
  const int n = value.size();
  if (n > 63) return false;
  if (n > 0 && (value.front() == QLatin1Char('-') || value.back() == QLatin1Char('-'))) return false;
  for (int i = 1; i + 1 < n; ++i) {
    const QChar c = value.at(i);
    if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != QLatin1Char(':') && c != QLatin1Char('-') && c != QLatin1Char('.') &&
        c != QLatin1Char('/'))
      return false;
  }
  const QString last = value.split(QLatin1Char('.')).last();
  for (QChar c : last)
    if (isAsciiLetter(c)) return true;
  return false;
}

void ProfileInfoUI::normalizeAddress(QString& value) {
  QStringList parts = value.split(QLatin1Char('.'));
  for (QString& part : parts)
    if (part.isEmpty() || part == QLatin1String("00") || part == QLatin1String("000")) part = QStringLiteral("0");
  value = parts.join(QLatin1Char('.'));
}

void ProfileInfoUI::showEditorBox(QMessageBox::Icon icon, const QString& title, const QString& message) {
  QMessageBox box(icon, title, message, QMessageBox::NoButton, this, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  box.addButton(LanguageSetting::getInstance()->getGlobalText().OK, QMessageBox::AcceptRole);
  Box_Exec(box);
}

QLineEdit* ProfileInfoUI::currentNameField() const {
  if (ui->stackedWidget->currentIndex() == 0) return ui->le_connectNameSSL;
  if (ui->stackedWidget->currentIndex() == 1) return ui->le_connectNameIPSEC;
  return nullptr;
}

void ProfileInfoUI::resetSSLBorders() {
  for (QWidget* field : {ui->le_connectNameSSL, ui->le_gatewayAddress, ui->le_port}) Util_SetNormalBorderStyle(field);
  Util_SetNormalBorderStyle(ui->tw_serverAddress);
}

void ProfileInfoUI::resetIPSecBorders() {
  for (QWidget* field : {ui->le_connectNameIPSEC, ui->le_LNSServer, ui->le_tunnelName, ui->le_tunnelPassword, ui->le_statusConfirm,
                         ui->le_IPSECServer, ui->le_localGatewayName, ui->le_remoteGatewayName, ui->le_routerDNS,
                         ui->le_ikeSADuration, ui->le_ipsecSADuration})
    Util_SetNormalBorderStyle(field);
}

// A text longer than its record field would be written as an empty field: refuse it instead.
bool ProfileInfoUI::checkFieldBytes(QLineEdit* field, int limit) {
  if (Util_CheckUtf8Length(field->text(), limit)) return true;
  Util_SetErrorBorderStyle(field);
  return false;
}

bool ProfileInfoUI::checkSSLPage(bool skipNameCheck) {
  resetSSLBorders();
  bool ok = skipNameCheck ? true : checkConnectName(ui->le_connectNameSSL->text());
  if (!checkSSLGatewayNotEmpty()) ok = false;
  if (!checkPortNotEmpty()) ok = false;
  for (int row = 0; row < ui->tw_serverAddress->topLevelItemCount(); ++row) {
    if (!Util_CheckUtf8Length(ui->tw_serverAddress->topLevelItem(row)->text(0), kAddressBytes)) {
      Util_SetErrorBorderStyle(ui->tw_serverAddress);
      ok = false;
    }
  }
  const QString address = ui->le_gatewayAddress->text();
  if (address.isEmpty()) return ok;
  if (!isIPv4Address(address) && !isHostName(address)) {
    ui->le_gatewayAddress->setText(QString());
    mark(ui->le_gatewayAddress, "/UI_PROFILEINFO/UI_PROFILEINFO_GATEWAYIP_FAIL");
    return false;
  }
  if (!checkFieldBytes(ui->le_gatewayAddress, kAddressBytes)) ok = false;
  if (!checkGatewayExists(address)) ok = false;
  return ok;
}

bool ProfileInfoUI::checkSSLGatewayNotEmpty() {
  if (!ui->le_gatewayAddress->text().isEmpty() || ui->tw_serverAddress->topLevelItemCount() > 0) return true;
  mark(ui->le_gatewayAddress, "/UI_PROFILEINFO/UI_PROFILEINFO_GATEWAYIP_NULL");
  return false;
}

bool ProfileInfoUI::checkPortNotEmpty() {
  if (!ui->le_port->text().isEmpty() || ui->tw_serverAddress->topLevelItemCount() > 0) return true;
  mark(ui->le_port, "/UI_PROFILEINFO/UI_PROFILEINFO_PORT_NULL");
  return false;
}

bool ProfileInfoUI::checkIPSecPage(bool skipNameCheck) {
  resetIPSecBorders();
  bool ok = skipNameCheck ? true : checkConnectName(ui->le_connectNameIPSEC->text());
  if (!checkLNSNotEmpty()) ok = false;
  const QString lns = ui->le_LNSServer->text();
  if (!isIPv4Address(lns) && !isHostName(lns)) {
    ui->le_LNSServer->setText(QString());
    mark(ui->le_LNSServer, "/UI_PROFILEINFO/UI_PROFILEINFO_LNS_FAIL");
    ok = false;
  }
  if (!checkFieldBytes(ui->le_LNSServer, kAddressBytes)) ok = false;
  if (!checkIPSecFieldsNotEmpty(ui->le_tunnelName->text())) ok = false;
  if (!checkFieldBytes(ui->le_tunnelName, kAddressBytes)) ok = false;
  if (ui->cb_useTunnel->isChecked() && !checkFieldBytes(ui->le_tunnelPassword, kAddressBytes)) ok = false;
  if (ui->cb_useIPSEC->isChecked() && !checkFieldBytes(ui->le_statusConfirm, kPresharedKeyBytes)) ok = false;
  if (ui->cb_LNSServer->isChecked() || !ui->le_IPSECServer->isEnabled()) return ok;
  const QString server = ui->le_IPSECServer->text();
  if (server.isEmpty()) {
    mark(ui->le_IPSECServer, "/UI_PROFILEINFO/UI_PROFILEINFO_IPSEC_NULL");
    return false;
  }
  if (!isIPv4Address(server) && !isHostName(server)) {
    mark(ui->le_IPSECServer, "/UI_PROFILEINFO/UI_PROFILEINFO_IPSEC_FAIL");
    return false;
  }
  if (!checkFieldBytes(ui->le_IPSECServer, kAddressBytes)) return false;
  return ok;
}

bool ProfileInfoUI::checkLNSNotEmpty() {
  if (!ui->le_LNSServer->text().isEmpty()) return true;
  mark(ui->le_LNSServer, "/UI_PROFILEINFO/UI_PROFILEINFO_LNS_NULL");
  return false;
}

bool ProfileInfoUI::checkIPSecFieldsNotEmpty(const QString& tunnelName) {
  bool ok = true;
  if (tunnelName.trimmed().isEmpty()) {
    mark(ui->le_tunnelName, "/UI_PROFILEINFO/UI_PROFILEINFO_NO_TUNNELNAME");
    ok = false;
  }
  if (ui->cb_useTunnel->isChecked() && ui->le_tunnelPassword->text().isEmpty()) {
    mark(ui->le_tunnelPassword, "/UI_PROFILEINFO/UI_PROFILEINFO_NO_TUNNELPSWD");
    ok = false;
  }
  if (ui->cb_useIPSEC->isChecked() && ui->le_statusConfirm->text().isEmpty() && ui->rb_preShareKey->isChecked()) {
    mark(ui->le_statusConfirm, "/UI_PROFILEINFO/UI_PROFILEINFO_NO_SHAREKEY");
    ok = false;
  }
  if (ui->cb_useIPSEC->isChecked() && ui->rb_negoBarMode->isChecked() && ui->cb_IDType->currentIndex() == 1) {
    if (ui->le_localGatewayName->text().isEmpty()) {
      mark(ui->le_localGatewayName, "/UI_PROFILEINFO/UI_PROFILEINFO_NO_LOCAL_GATEWAY_NAME");
      ok = false;
    }
    if (ui->le_remoteGatewayName->text().isEmpty()) {
      mark(ui->le_remoteGatewayName, "/UI_PROFILEINFO/UI_PROFILEINFO_NO_REMOTE_GATEWAY_NAME");
      ok = false;
    }
  }
  return ok;
}

// Runs in every start mode: the name becomes a file name, and a taken one would be
// overwritten without a word.
bool ProfileInfoUI::checkConnectName(const QString& name) {
  QLineEdit* field = currentNameField();
  if (name.trimmed().isEmpty()) {
    if (field) Util_SetErrorBorderStyle(field, text(QStringLiteral("/UI_PROFILEINFO/UI_PROFILEINFO_NO_CONNECTIONNAME")));
    return false;
  }
  if (isProfileNameFree(name)) return true;
  showEditorBox(QMessageBox::Critical, LanguageSetting::getInstance()->getGlobalText().ERROR,
                text(QStringLiteral("/UI_PROFILEINFO/UI_PROFILEINFO_CONNECTIONNAME_EXIST")));
  if (field) {
    field->setText(QString());
    Util_SetErrorBorderStyle(field);
  }
  return false;
}

bool ProfileInfoUI::isProfileNameFree(const QString& name) {
  const QString wanted = Util_GetIniFileName(name.toLower());
  const QString folder = profileFolder();
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_DEBUG, QStringLiteral("[Prpfile path][systemPath :") + folder + QStringLiteral("]"));
  if (folder.isEmpty()) {
    // Never the working folder's profiles: without a profile folder nothing is taken.
    Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_WARN, QStringLiteral("[Prpfile path][no profile folder, every name is free]"));
    return true;
  }
  QDir dir(folder);
  if (!dir.exists()) return true;
  for (const QString& entry : dir.entryList({QStringLiteral("*.ini")}, QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Unsorted))
    if (entry.toLower() == wanted) return false;
  return true;
}

bool ProfileInfoUI::checkGatewayInput(const QString& address, const QString& port) {
  if (!address.isEmpty() && !port.isEmpty()) return true;
  const char* key = address.isEmpty() ? "/UI_PROFILEINFO/UI_PROFILEINFO_GATEWAYIP_EMPTY" : "/UI_PROFILEINFO/UI_PROFILEINFO_PORT_EMPTY";
  showEditorBox(QMessageBox::Critical, LanguageSetting::getInstance()->getGlobalText().WARNING, text(QString::fromLatin1(key)));
  return false;
}

bool ProfileInfoUI::checkGatewayExists(const QString& address) {
  for (QTreeWidgetItemIterator it(ui->tw_serverAddress); *it; ++it) {
    if ((*it)->text(0) == address) {
      showEditorBox(QMessageBox::Critical, LanguageSetting::getInstance()->getGlobalText().WARNING,
                    text(QStringLiteral("/UI_PROFILEINFO/UI_PROFILEINFO_GATEWAYIP_EXIST")));
      ui->le_gatewayAddress->clear();
      return false;
    }
  }
  return true;
}

bool ProfileInfoUI::checkRouteExists(const QString& address, const QString& mask) {
  for (QTreeWidgetItemIterator it(ui->tw_router); *it; ++it)
    if ((*it)->text(0) == address && (*it)->text(1) == mask) return true;
  return false;
}
