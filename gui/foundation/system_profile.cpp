#include "system_profile.h"

#include <QTextCodec>

#include <cstring>

#include "language_setting.h"
#include "record_text.h"
#include "ui_config_request.h"
#include "ui_context.h"
#include "ui_support_wrappers.h"
#include "util_log.h"
#include "message_box.h"

namespace {

constexpr int kLogDebug = 0;
constexpr int kLogInfo = 1;
constexpr int kLogError = 3;
constexpr uint32_t kNoTipCode = 0xFFFFFFFFu;  // -1: the box is no plugin tip
constexpr size_t kKeySize = 256;
const char kReadFailKey[] = "/RETURN_CFM_MSGCODE/CFM_MSGCODE_SYSCONFIG_READ_FAIL";
// The last-access name: the GUI clears and writes only the first 133 bytes of its field.
constexpr size_t kLastAccessWritten = UISESSION_PROFILE_NAME_LEN;

void log(int level, const QString& text) { Util_WriteLog(0, level, text); }

// In the service client's code page, so that a name a login dialog stored is found again at
// the next start.
QString sessionName(const char* field, size_t size) { return serviceTextCodec()->toUnicode(recordText(field, size)); }

template <size_t N>
QString utf8Text(const char (&field)[N]) {
  return QString::fromUtf8(recordText(field));
}

template <size_t N>
void setUtf8Text(char (&field)[N], const QString& text) {
  recordSetText(field, N, N - 1, text.toUtf8());
}

// A secret-bearing record on the stack is cleared before its memory is left behind.
void wipe(void* record, size_t size) {
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(record);
  for (size_t i = 0; i < size; ++i) bytes[i] = 0;
}

void warn(const QString& text) { Util_WarningBox(text, QString(), kNoTipCode); }

QString overtimeText() { return LanguageSetting::getInstance()->getGlobalText().OVERTIMEERROR; }

}  // namespace

struct SystemProfile::Private {
  UISYSCONFIG_S config{};
  bool loaded = false;
};

SystemProfile* SystemProfile::getInstance() {
  static SystemProfile* const instance = new SystemProfile;
  return instance;
}

SystemProfile::SystemProfile() : d_(new Private) {}

bool SystemProfile::init() {
  // The answer is read into a scratch record so that a failed read leaves the last good
  // configuration (and every pointer into it) as it was.
  UISYSCONFIG_S* scratch = new UISYSCONFIG_S{};
  char key[kKeySize] = {0};
  uint32_t state = 0;
  const uint32_t result = Cfm_SystemConfigRead(key, &state, scratch);
  if (result == 0 && state == 1) {
    d_->config = *scratch;
    d_->loaded = true;
  }
  wipe(scratch, sizeof *scratch);
  delete scratch;
  if (result != 0) {
    log(kLogError, QStringLiteral("[Init ui SystemProfile][read systemProfile failed!]"));
    return false;
  }
  if (state != 1) log(kLogError, QStringLiteral("[Init ui SystemProfile][read systemProfile not success!]"));

  const UISYSCONFIG_S& c = d_->config;
  const QString separator(33, QLatin1Char('='));
  log(kLogDebug, separator);
  log(kLogDebug, QStringLiteral("[AutoBoot :][%1]").arg(static_cast<int>(c.AutoBoot)));
  log(kLogDebug, QStringLiteral("[LanguageID :][%1]").arg(static_cast<int>(c.LanguageID)));
  log(kLogDebug, QStringLiteral("[ServerCheck :][%1]").arg(static_cast<int>(c.ServerCheck)));
  log(kLogDebug, QStringLiteral("[ShowLogflag :][%1]").arg(static_cast<int>(c.ShowLogflag)));
  log(kLogDebug, QStringLiteral("[LastAccessSession :][") + getLastAccessSession() + QStringLiteral("]"));
  // User names and passwords are never logged.
  for (const UISESSION_S& s : c.Sessions) {
    if (s.ProfileName[0] == '\0') break;
    log(kLogDebug, QStringLiteral("[ConnectionType :][%1]").arg(static_cast<int>(s.ConnectionType)));
    log(kLogDebug, QStringLiteral("[RemPwd :][%1]").arg(static_cast<int>(s.RemPwd)));
    log(kLogDebug, QStringLiteral("[AutoLogin :][%1]").arg(static_cast<int>(s.AutoLogin)));
    log(kLogDebug, QStringLiteral("[LastLoginAddr :][") + utf8Text(s.LastLoginAddr) + QStringLiteral("]"));
    log(kLogDebug,
        QStringLiteral("[ProfileName :][") + sessionName(s.ProfileName, sizeof s.ProfileName) + QStringLiteral("]"));
  }
  log(kLogDebug, separator);
  return true;
}

bool SystemProfile::save() {
  log(kLogInfo, QStringLiteral("[To save the UI system profile]"));
  // A record that was never read is zeros: written, it would wipe the service's sessions.
  if (!d_->loaded) {
    warn(LanguageSetting::getInstance()->getText(QString::fromLatin1(kReadFailKey)));
    return false;
  }
  char key[kKeySize] = {0};
  uint32_t state = 0;
  if (Cfm_SystemConfigWrite(&d_->config, key, &state) != 0) {
    warn(overtimeText());
    return false;
  }
  if (state != 1) {
    warn(LanguageSetting::getInstance()->getText(QString::fromUtf8(key)));
    return false;
  }
  log(kLogInfo, QStringLiteral("[Save the ui system profile succed]"));
  return true;
}

bool SystemProfile::isLoaded() const { return d_->loaded; }

void SystemProfile::setConfig(const UISYSCONFIG_S* config) {
  if (config == nullptr || config == &d_->config) return;
  d_->config = *config;
  d_->loaded = true;
}

UISYSCONFIG_S* SystemProfile::getConfig() { return &d_->config; }

QString SystemProfile::getClientName() const { return utf8Text(d_->config.ClientName); }
void SystemProfile::setClientName(const QString& name) { setUtf8Text(d_->config.ClientName, name); }
QString SystemProfile::getClientVersion() const { return utf8Text(d_->config.ClientVersion); }
void SystemProfile::setClientVersion(const QString& version) { setUtf8Text(d_->config.ClientVersion, version); }
QString SystemProfile::getStyleFlag() const { return utf8Text(d_->config.StyleFlag); }
void SystemProfile::setStyleFlag(const QString& flag) { setUtf8Text(d_->config.StyleFlag, flag); }
int SystemProfile::getReserved() const { return static_cast<int>(d_->config.Reserved); }
void SystemProfile::setReserved(int value) { d_->config.Reserved = static_cast<uint32_t>(value); }
int SystemProfile::getVersionCheck() const { return static_cast<int>(d_->config.VersionCheck); }
void SystemProfile::setVersionCheck(int check) { d_->config.VersionCheck = static_cast<uint32_t>(check); }
int SystemProfile::getAutoBoot() const { return static_cast<int>(d_->config.AutoBoot); }
void SystemProfile::setAutoBoot(int autoBoot) { d_->config.AutoBoot = static_cast<uint32_t>(autoBoot); }
int SystemProfile::getLanguageId() const { return static_cast<int>(d_->config.LanguageID); }
void SystemProfile::setLanguageId(int languageId) { d_->config.LanguageID = static_cast<uint32_t>(languageId); }
int SystemProfile::getServerCheck() const { return static_cast<int>(d_->config.ServerCheck); }
void SystemProfile::setServerCheck(int check) { d_->config.ServerCheck = static_cast<uint32_t>(check); }
int SystemProfile::getShowLogflag() const { return static_cast<int>(d_->config.ShowLogflag); }
void SystemProfile::setShowLogflag(int flag) { d_->config.ShowLogflag = static_cast<uint32_t>(flag); }

QString SystemProfile::getLastAccessSession() const {
  return sessionName(d_->config.LastAccessSession, sizeof d_->config.LastAccessSession);
}
void SystemProfile::setLastAccessSession(const QString& profileName) {
  recordSetText(d_->config.LastAccessSession, kLastAccessWritten, kLastAccessWritten - 1,
                serviceTextCodec()->fromUnicode(profileName));
}

int SystemProfile::getProxyType() const { return static_cast<int>(d_->config.ProxyType); }
void SystemProfile::setProxyType(int type) { d_->config.ProxyType = static_cast<uint32_t>(type); }
QString SystemProfile::getProxyAddress() const { return utf8Text(d_->config.ProxyAddress); }
void SystemProfile::setProxyAddress(const QString& address) { setUtf8Text(d_->config.ProxyAddress, address); }
int SystemProfile::getProxyPort() const { return static_cast<int>(d_->config.ProxyPort); }
void SystemProfile::setProxyPort(int port) { d_->config.ProxyPort = static_cast<uint32_t>(port); }
QString SystemProfile::getProxyAccount() const { return utf8Text(d_->config.ProxyAccount); }
void SystemProfile::setProxyAccount(const QString& account) { setUtf8Text(d_->config.ProxyAccount, account); }
QString SystemProfile::getProxyPassword() const { return utf8Text(d_->config.ProxyPassword); }
void SystemProfile::setProxyPassword(const QString& password) { setUtf8Text(d_->config.ProxyPassword, password); }

int SystemProfile::getSessionIndex(const QString& profileName) const {
  if (!d_->loaded) return -1;
  int index = -1;
  // Unused entries (empty names) are never a match, not even for an empty name.
  for (int i = 0; i < static_cast<int>(UICONFIG_MAX_SESSIONS) && index < 0; ++i) {
    const UISESSION_S& s = d_->config.Sessions[i];
    if (s.ProfileName[0] != '\0' && sessionName(s.ProfileName, sizeof s.ProfileName) == profileName) index = i;
  }
  log(kLogDebug, QStringLiteral("[Get profile session index][index is %1]").arg(index));
  return index;
}

UISESSION_S* SystemProfile::getSession(const QString& profileName) {
  const int index = getSessionIndex(profileName);
  return index < 0 ? nullptr : &d_->config.Sessions[index];
}

int SystemProfile::setSession(const UISESSION_S& source, const QString& profileName) {
  UISESSION_S* to = getSession(profileName);
  if (to == nullptr) return 1;
  to->ConnectionType = source.ConnectionType;
  to->RemPwd = source.RemPwd;
  to->AutoLogin = source.AutoLogin;
  recordCopyText(to->LastLoginAddr, sizeof to->LastLoginAddr - 1, source.LastLoginAddr);
  recordCopyText(to->ProfileName, sizeof to->ProfileName - 1, source.ProfileName);
  recordCopyText(to->UserName, sizeof to->UserName - 1, source.UserName);
  return static_cast<int>(recordCopyText(to->Password, sizeof to->Password - 1, source.Password));
}

bool SystemProfile::writeSession(const UISESSION_S& session, bool convertName) {
  log(kLogInfo, QStringLiteral("[To write profile session]"));
  char key[kKeySize] = {0};
  uint32_t state = 0;
  if (Cfm_SystemConfigWriteSession(&session, convertName ? 1 : 0, key, &state) != 0) {
    warn(overtimeText());
    return false;
  }
  if (state == 1) log(kLogInfo, QStringLiteral("[Write profile session succed]"));
  return true;
}
