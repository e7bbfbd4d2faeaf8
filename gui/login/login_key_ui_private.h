// The SSL login dialog's own record, beside the dialog for its parts and its tests.
#pragma once

#include <QListWidget>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

struct LoginKeyUIPrivate {
  QListWidget* gatewayList = new QListWidget;  // the popup of cb_ipAddress; row i is gatewayTexts[i]
  QString currentGateway;                       // address:port of the gateway chosen last
  QStringList certificateNames;                 // full names, item by item of the list filled last
  bool certificateAccepted = false;             // an untrusted gateway certificate was accepted
  bool passwordEdited = false;                  // the user changed the password box
  bool passwordTouched = false;                 // the first press into the password box happened
  QString dynamicCode;
  QStringList gatewayTexts;
  QString lastUserName;  // the user name last accepted by the length check
};

// Shared by the dialog's parts.
QString loginKeyText(const char* key);
// The current connection's file name ("<name>.ini").
QString loginKeyFileName();
// Puts a secret's UTF-8 form into its record field (recordSetText's rule); the temporary is
// wiped at once.
uint32_t loginKeySetSecret(char* field, size_t fieldSize, size_t limit, const QString& value);
