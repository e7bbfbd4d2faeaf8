#include "change_pwd_rules.h"

#include "language_setting.h"
#include "text_helpers.h"

namespace {

const QString kIsLow = QStringLiteral("/RETURN_AUTH_NORMAL_MSGCODE/AUTH_NORMAL_MSGCODE_MODIFYPWD_ISLOW_ERROR");
const QString kIsMiddle = QStringLiteral("/RETURN_AUTH_NORMAL_MSGCODE/AUTH_NORMAL_MSGCODE_MODIFYPWD_ISMIDDLE_ERROR");
const QString kIsHigh = QStringLiteral("/RETURN_AUTH_NORMAL_MSGCODE/AUTH_NORMAL_MSGCODE_MODIFYPWD_ISHIGH_ERROR");

QString text(const char* key) { return LanguageSetting::getInstance()->getText(QLatin1String(key)); }

QString withNumber(const char* key, qulonglong number) {
  return text(key).replace(QLatin1Char('0'), QString::number(number));
}

}  // namespace

QString ChangePwd_LocalCheckKey(const QString& oldPwd, const QString& newPwd, const QString& confirmPwd) {
  if (oldPwd.isEmpty() || newPwd.isEmpty() || confirmPwd.isEmpty()) {
    return QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_PWD_EMPTY");
  }
  if (newPwd != confirmPwd) return QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_PWD_UNEQUAL");
  if (oldPwd == newPwd) return QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_PWD_NEWOLDPW_SAME");
  // A longer text would leave its field empty on the wire and draw a misleading refusal.
  if (!Util_CheckUtf8Length(oldPwd, CHANGEPWD_MAX_PASSWORD_BYTES) ||
      !Util_CheckUtf8Length(newPwd, CHANGEPWD_MAX_PASSWORD_BYTES)) {
    return QStringLiteral("/RETURN_AUTH_NORMAL_MSGCODE/AUTH_NORMAL_MSGCODE_MODIFYPWD_LEN_ERROR");
  }
  return QString();
}

bool ChangePwd_IsPolicyRefusal(const QString& key) { return key == kIsLow || key == kIsMiddle || key == kIsHigh; }

QStringList ChangePwd_PolicyTexts(const QString& key, const UIPWD_POLICY_S& policy) {
  const QString minimum = withNumber("/UI_CHANGEPWD/UI_CHANGEPWD_LABEL_MINLEN", policy.uiMinLength);
  const QString maximum = withNumber("/UI_CHANGEPWD/UI_CHANGEPWD_LABEL_MAXLEN", policy.uiMaxLength);
  if (key == kIsLow) {
    return {minimum, maximum, text("/UI_CHANGEPWD/UI_CHANGEPWD_LABEL_COMPLEXITY_LOW"), QStringLiteral(" ")};
  }
  const QString complexity =
      withNumber("/UI_CHANGEPWD/UI_CHANGEPWD_LABEL_COMPLEXITY", qulonglong{policy.uiMixCase} + 1);
  const QString userRule = policy.uiUserPwdDiffer == 1 ? text("/UI_CHANGEPWD/UI_CHANGEPWD_LABEL_USE_PSWD_SAME_INVALD")
                                                       : text("/UI_CHANGEPWD/UI_CHANGEPWD_LABEL_USE_PSWD_SAME");
  return {minimum, maximum, userRule, complexity};
}
