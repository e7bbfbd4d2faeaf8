// The IPsec login dialog's own record, beside the dialog for its parts and its tests.
#pragma once

#include <QString>
#include <QStringList>

struct LoginKeyIPSECUIPrivate {
  QStringList certificateNames;  // full names, item by item of cb_CertList
  bool certificateMode = false;  // the profile authenticates IPsec by certificate
  bool passwordEdited = false;   // the user changed the password box
  bool passwordTouched = false;  // the first press into the password box happened
  QString lastUserName;          // the user name last accepted by the length check
};

// What both parts of the dialog derive from the profile and the UI state.
class LoginKeyIPSECUI;
struct UIIPSEC_PROFILE_S;

namespace login_key_ipsec {
// The connection's profile file name: its name followed by ".ini".
QString currentFileName();
// The LNS server when IPsec is off; else the LNS server when the IPsec server is the same,
// otherwise the IPsec server.
QString gatewayAddress(const UIIPSEC_PROFILE_S& profile);
}  // namespace login_key_ipsec
