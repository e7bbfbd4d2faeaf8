// What the SSL login dialog's tests seed the stand-in service with: the profile, the site
// list, the certificate list and the session, each as the service sends it, and the main
// window's place with the signals and the slot the dialog uses of it.
#pragma once

#include <QObject>
#include <QPair>
#include <QString>
#include <QTextCodec>
#include <QVector>
#include <QWidget>

#include <string>
#include <vector>

#include "stub_config_store.h"
#include "stub_service.h"

namespace trelvio::guitest {

// The main window's place: the two signals the dialog connects to and the language slot.
class FakeParent : public QWidget {
  Q_OBJECT
 public:
  int languageChanges = 0;
 signals:
  void signal_DoLogin();
  void signal_Main_DisAutoLogin(bool flag);
 public slots:
  void MainUI_Language_Changed() { ++languageChanges; }
};

struct Gateway {
  std::string address;
  uint32_t port = 0;
  uint32_t delay = 0;
  uint32_t flag = 0;
};

// The SSL profile as the service sends it: its words big-endian.
struct ProfileSeed {
  std::string address;
  uint32_t port = 0;
  uint32_t delay = 0;
  uint32_t autoBest = 0;
  uint32_t count = 0;
  int32_t defaultIndex = -1;
  std::vector<Gateway> gateways;
  uint32_t tunnelMode = 0;
};

inline trelvio::peers::Bytes profileWire(const ProfileSeed& seed) {
  trelvio::peers::Body body(3320);
  body.be32(0, 1).text(401, 128, seed.address).be32(532, seed.port).be32(536, seed.delay);
  body.be32(544, seed.tunnelMode);
  body.be32(548, seed.autoBest).be32(552, seed.count).be32(556, static_cast<uint32_t>(seed.defaultIndex));
  for (size_t i = 0; i < seed.gateways.size(); ++i) {
    const size_t at = 560 + i * 140;
    body.text(at, 128, seed.gateways[i].address).be32(at + 128, seed.gateways[i].port);
    body.be32(at + 132, seed.gateways[i].delay).be32(at + 136, seed.gateways[i].flag);
  }
  return body.bytes();
}

// The site list: 16 entries whose numbers travel as stored.
inline trelvio::peers::Bytes siteList(const std::vector<Gateway>& gateways) {
  trelvio::peers::Body body(16 * 140);
  for (size_t i = 0; i < gateways.size(); ++i) {
    const size_t at = i * 140;
    body.text(at, 128, gateways[i].address).le32(at + 128, gateways[i].port);
    body.le32(at + 132, gateways[i].delay).le32(at + 136, gateways[i].flag);
  }
  return body.bytes();
}

inline std::string gbk(const QString& text) {
  return QTextCodec::codecForName("GBK")->fromUnicode(text).toStdString();
}

// The certificate list: full and short names in GBK, the count as stored.
inline trelvio::peers::Bytes certificates(const QVector<QPair<QString, QString>>& names, uint32_t count) {
  trelvio::peers::Body body(36996);
  for (int i = 0; i < names.size(); ++i) {
    body.text(static_cast<size_t>(i) * 1024, 1024, gbk(names[i].first));
    body.text(32768 + static_cast<size_t>(i) * 132, 132, gbk(names[i].second));
  }
  body.le32(36992, count);
  return body.bytes();
}

inline trelvio::peers::StoredSession session(uint32_t remPwd, uint32_t autoLogin, const std::string& password) {
  trelvio::peers::StoredSession s;
  s.connectionType = 1;
  s.remPwd = remPwd;
  s.autoLogin = autoLogin;
  s.profileName = "office.ini";
  s.userName = "alice";
  s.password = password;
  return s;
}

}  // namespace trelvio::guitest
