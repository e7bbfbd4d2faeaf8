// The SSL login dialog's own record, beside the dialog for its parts and its tests.
#pragma once

#include <QListWidget>
#include <QString>
#include <QStringList>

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
