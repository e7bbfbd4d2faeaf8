// The proxy dialog: no proxy, the system's proxy, or an HTTPS or SOCKS5 proxy the user
// enters, kept in the system configuration and saved to the service. Its owner keeps the
// object after closing; the dialog clears its password edit whenever it finishes.
#pragma once

#include "basewidget.h"

namespace Ui {
class ProxySetting;
}

class ProxySetting : public basewidget {
  Q_OBJECT

 public:
  explicit ProxySetting(QWidget* parent = nullptr);
  ~ProxySetting() override;

  void initUI() override;
  void initValidator() override;
  void setLanguageText() override;
  void setToolTips() override;
  void done(int result) override;

 private slots:
  void ProfileInfoUI_ProxySetting_Changed(int position);
  void on_pb_Cancle_clicked();
  void on_pb_Commit_clicked();
  void on_le_proxyPassword_textEdited(QString text);
  void on_le_proxyAccount_textChanged(QString text);

 private:
  void initProxyTypeList();
  void loadProxySetting();
  void getSystemProxy();
  void resetBorders();
  bool checkInput();
  bool isHostName(const QString& text);
  bool isIPv4Address(const QString& text);
  void showPasswordMask(bool stored);

  Ui::ProxySetting* ui;
  struct ProxySettingPrivate;
  ProxySettingPrivate* d;
};
