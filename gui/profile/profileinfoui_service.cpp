// What the editor asks of the service: the kind and record of the profile it opens, the
// write of a created or saved profile, the import of a profile file and the export of the
// shown profile.
#include <QFileInfo>
#include <QRegExp>
#include <QRegExpValidator>

#include <cstring>
#include <memory>

#include "ddm_log.h"
#include "file_dialog_runner.h"
#include "input_validators.h"
#include "language_setting.h"
#include "message_box.h"
#include "profileinfoui.h"
#include "secret_record.h"
#include "system_profile.h"
#include "text_helpers.h"
#include "ui_config_request.h"
#include "ui_context.h"
#include "ui_profileinfoui.h"
#include "util_log.h"

namespace {

constexpr int kNormalStartMode = 0;
constexpr size_t kKeySize = 256;
constexpr int kMaxGateways = static_cast<int>(UIGATEWAY_ENTRY_COUNT);
constexpr int kMaxRoutes = static_cast<int>(UIIPSEC_MAX_ROUTES);

// The read buffer takes either record; a stored key may arrive in it, so it is wiped.
union ProfileReadBuffer {
  UISSL_PROFILE_S ssl;
  UIIPSEC_PROFILE_S ipsec;
};
static_assert(sizeof(ProfileReadBuffer) == sizeof(UISSL_PROFILE_S), "the read buffer is the larger record");

QString text(const QString& key) { return LanguageSetting::getInstance()->getText(key); }
QString keyText(const char* key) { return text(QString::fromUtf8(key)); }
bool normalStart() { return UIContext::getInstance()->getStartMode() == kNormalStartMode; }
void warn(const QString& message) { Util_WarningBox(message, QString(), 0xFFFFFFFFu); }
void warnTimeout() { warn(LanguageSetting::getInstance()->getGlobalText().OVERTIMEERROR); }

}  // namespace

void ProfileInfoUI::ProfileInfoUI_Connect_ReadInit(QString fileName) {
  const QByteArray name = fileName.toUtf8();
  LINK_TYPE linkType = LINK_TYPE_NONE;
  uint32_t done = 0;
  char key[kKeySize] = {0};
  if (Cfm_ProfileSpecifyLink(name.constData(), &linkType, key, &done) != 0) {
    storedProfileRead = false;
    if (normalStart()) warnTimeout();
  } else if (done != 1) {
    storedProfileRead = false;
    if (normalStart()) warn(keyText(key));
  } else {
    if (!readProfile(name, linkType)) storedProfileRead = false;
    if (linkType == LINK_TYPE_SSL) showSSLPageOnly();
    if (linkType == LINK_TYPE_IPSEC) showIPSecPageOnly();
  }
  // Saving a page the stored profile did not fill would overwrite it with defaults.
  if (!storedProfileRead) ui->pb_save->setEnabled(false);
}

bool ProfileInfoUI::readProfile(const QByteArray& name, LINK_TYPE type) {
  auto buffer = std::make_unique<SecretRecord<ProfileReadBuffer>>();
  uint32_t done = 0;
  char key[kKeySize] = {0};
  if (Cfm_ProfileRead(name.constData(), type, &buffer->get(), key, &done) != 0) {
    warnTimeout();
    return false;
  }
  const bool confirmed = done == 1;
  if (!confirmed && normalStart()) warn(keyText(key));
  if (type == LINK_TYPE_SSL) {
    if (!checkSSLRecord(&buffer->get().ssl)) return false;
    fillSSLPage(&buffer->get().ssl);
  } else if (type == LINK_TYPE_IPSEC) {
    if (!checkIPSecRecord(&buffer->get().ipsec)) return false;
    fillIPSecPage(&buffer->get().ipsec);
  }
  return confirmed;
}

// Counts outside the record's bounds: the service client left the later words unconverted.
bool ProfileInfoUI::checkSSLRecord(const UISSL_PROFILE_S* record) {
  const int count = static_cast<int>(record->BestNum);
  if (count >= 0 && count <= kMaxGateways) return true;
  warn(text(QStringLiteral("/UI_PROFILEINFO/UI_PROFILEINFO_FILE_CHECK_FAILD")));
  return false;
}

bool ProfileInfoUI::checkIPSecRecord(const UIIPSEC_PROFILE_S* record) {
  const int count = static_cast<int>(record->RouteNum);
  if (count >= 0 && count <= kMaxRoutes) return true;
  warn(text(QStringLiteral("/UI_PROFILEINFO/UI_PROFILEINFO_FILE_CHECK_FAILD")));
  return false;
}

bool ProfileInfoUI::writeProfile(const QByteArray& name, LINK_TYPE type, const void* record) {
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_DEBUG, QStringLiteral("[Profile ui write profile][profile name is  ") + QString::fromUtf8(name) + "]");
  char key[kKeySize] = {0};
  uint32_t done = 0;
  if (Cfm_ProfileWrite(name.constData(), type, record, key, &done) != 0) {
    warnTimeout();
    return false;
  }
  if (done == 1) {
    Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_DEBUG, QStringLiteral("[Profile ui write profile successed]"));
    return true;
  }
  if (normalStart()) warn(keyText(key));
  return false;
}

bool ProfileInfoUI::rereadSystemProfile() {
  if (SystemProfile::getInstance()->init()) return true;
  warnTimeout();
  return false;
}

void ProfileInfoUI::ProfileInfoUI_Connect_Create() {
  const int page = ui->stackedWidget->currentIndex();
  if (page == 2) {
    const QString path = ui->le_inputProfile->text();
    if (path.isEmpty()) {
      Util_SetErrorBorderStyle(ui->le_inputProfile, text(QStringLiteral("/UI_PROFILEINFO/UI_PROFILEINFO_DIR_INVALID")));
      return;
    }
    const QString fileName = QFileInfo(path).fileName();
    QString base = fileName.section(QLatin1Char('.'), 0, 0);
    int position = 0;
    QRegExpValidator nameRule(QRegExp(QStringLiteral(u"^[a-zA-Z0-9._\u4e00-\u9fa5]{0,127}"), Qt::CaseSensitive));
    if (nameRule.validate(base, position) == QValidator::Invalid) {
      warn(text(QStringLiteral("/UI_PROFILEINFO/UI_PROFILEINFO_IMPORT_FILE_FAIL")));
      ui->le_inputProfile->clear();
      return;
    }
    const QByteArray utf8Path = path.toUtf8();
    LINK_TYPE kind = LINK_TYPE_NONE;
    char key[kKeySize] = {0};
    uint32_t done = 0;
    if (Cfm_ProfileInput(utf8Path.constData(), &kind, key, &done) != 0) {
      warnTimeout();
      return;
    }
    if (done != 1) {
      warn(keyText(key));
      return;
    }
    emit signal_newconnect(Util_GetBaseName(fileName), kind);
    if (rereadSystemProfile()) close();
    return;
  }
  if (page != 0 && page != 1) return;
  const bool ssl = page == 0;
  if (ssl ? !checkSSLPage(false) : !checkIPSecPage(false)) return;
  const bool ok = ssl ? ProfileInfoUI_SSLConnect_WriteInit(d->profileFileName) : ProfileInfoUI_IPSECConnect_WriteInit(d->profileFileName);
  if (!ok) {
    // The dialog stays open with what the user typed, so nothing is lost.
    showEditorBox(QMessageBox::Critical, LanguageSetting::getInstance()->getGlobalText().WARNING,
                  text(QStringLiteral("/UI_PROFILEINFO/UI_PROFILEINFO_CREATECONNECTION_FAIL")));
    return;
  }
  emit signal_newconnect(Util_GetBaseName(d->profileFileName), ssl ? LINK_TYPE_SSL : LINK_TYPE_IPSEC);
  if (!rereadSystemProfile()) return;
  close();
  accept();
}

void ProfileInfoUI::ProfileInfoUI_Connect_Save() {
  const int page = ui->stackedWidget->currentIndex();
  const QString name = page == 0 ? ui->le_connectNameSSL->text() : page == 1 ? ui->le_connectNameIPSEC->text() : QString();
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_DEBUG, QStringLiteral("[Profile ui save connect][connect name is  ") + name + "]");
  if (name.isEmpty()) {
    if (QLineEdit* field = currentNameField())
      Util_SetErrorBorderStyle(field, text(QStringLiteral("/UI_PROFILEINFO/UI_PROFILEINFO_NO_CONNECTIONNAME")));
    return;
  }
  const bool ssl = page == 0;
  if (ssl ? !checkSSLPage(true) : !checkIPSecPage(true)) return;
  const bool ok = ssl ? ProfileInfoUI_SSLConnect_WriteInit(d->profileFileName) : ProfileInfoUI_IPSECConnect_WriteInit(d->profileFileName);
  // A failed write has shown its box; the editor stays open so the changes are not lost.
  if (!ok) return;
  emit signal_sendNewConnect(name, Util_GetBaseName(d->profileFileName), ssl ? LINK_TYPE_SSL : LINK_TYPE_IPSEC);
  close();
}

void ProfileInfoUI::ProfileInfoUI_Profile_Input() {
  const QString path = FileDialog_GetOpenFileName(this, QStringLiteral("Open Profile"), QStringLiteral("."), QStringLiteral("(*.ini)"));
  if (path.isEmpty()) return;
  ui->le_inputProfile->setText(path);
}

void ProfileInfoUI::ProfileInfoUI_MenuOutput_Click() {
  ui->pb_output->setStyleSheet(d->styleMenuSelected);
  ui->pb_SSL->setStyleSheet(d->styleMenuNormal);
  ui->pb_IPSec->setStyleSheet(d->styleMenuNormal);
  const auto restoreMenu = [this] {
    ui->pb_SSL->setStyleSheet(d->styleMenuSelected);
    ui->pb_IPSec->setStyleSheet(d->styleMenuSelected);
    ui->pb_output->setStyleSheet(d->styleMenuNormal);
  };
  const QString path = FileDialog_GetSaveFileName(this, LanguageSetting::getInstance()->getGlobalText().SAVEAS, d->profileFileName,
                                                  QStringLiteral("(*.ini)"));
  if (path.isEmpty()) {
    restoreMenu();
    return;
  }
  const QByteArray utf8Path = path.toUtf8();
  const QByteArray utf8Name = d->profileFileName.toUtf8();
  char key[kKeySize] = {0};
  uint32_t done = 0;
  if (Cfm_ProfileOutput(utf8Path.constData(), utf8Name.constData(), key, &done) != 0) {
    warnTimeout();
    return;
  }
  if (done != 1) {
    warn(keyText(key));
    return;
  }
  restoreMenu();
}
