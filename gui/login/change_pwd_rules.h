// What the password change decides without its widgets: the local checks of the three
// fields, which answers show the gateway's password policy, and the policy's four texts.
#pragma once

#include <QString>
#include <QStringList>

#include "ui_ssl_auth.h"

// The longest password the request carries, in UTF-8 bytes (its field less the terminator).
constexpr int CHANGEPWD_MAX_PASSWORD_BYTES = 127;

// The language key of the notice the local checks give, in their order (a field empty,
// confirmation unequal, new equal to old, a password too long for its field); empty when
// the request may go out. Blanks count as text; comparisons are exact.
QString ChangePwd_LocalCheckKey(const QString& oldPwd, const QString& newPwd, const QString& confirmPwd);

// True for the three strength refusals, which show the policy instead of a notice.
bool ChangePwd_IsPolicyRefusal(const QString& key);

// The texts of lb_pwd1 to lb_pwd4 for a strength refusal: the minimum and maximum length
// and the complexity text with every "0" replaced by their numbers, the rule on the user
// name (or, for the low refusal, the low-complexity text and a single blank).
QStringList ChangePwd_PolicyTexts(const QString& key, const UIPWD_POLICY_S& policy);
