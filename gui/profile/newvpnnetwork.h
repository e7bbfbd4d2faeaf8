// The small dialog that asks for one route of the L2TP/IPsec page: a network address and its
// mask, each in a four-field IPv4 editor laid over the form's line edits. OK checks both,
// emits them once and closes; Cancel closes without a word.
#pragma once

#include <QString>

#include "basewidget.h"

class MyIpAddrEdit;
class Ui_NewVPNNetwork;

class NewVPNNetwork : public basewidget {
  Q_OBJECT

 public:
  explicit NewVPNNetwork(QWidget* parent = nullptr);
  ~NewVPNNetwork() override;

  void initUI() override;
  void setLanguageText() override;

  Ui_NewVPNNetwork* form() const { return ui; }
  MyIpAddrEdit* addressEdit() const { return ipEdit; }
  MyIpAddrEdit* networkMaskEdit() const { return maskEdit; }

 signals:
  void signal_newIP(QString address, QString mask);

 private slots:
  void on_pb_ok_clicked();
  void on_pb_cancel_clicked();
  void NewVPNNetworkUI_Mask_Init();
  void NewVPNNetworkUI_IP_Check_First();
  void NewVPNNetworkUI_IP_Check_Second();

 private:
  // True when all four parts are empty; otherwise the empty parts 2 to 4 become "0".
  bool isAddressEmpty(MyIpAddrEdit* edit);
  bool isContiguousMask(const QString& text);

  Ui_NewVPNNetwork* ui;
  MyIpAddrEdit* ipEdit = nullptr;
  MyIpAddrEdit* maskEdit = nullptr;
};
