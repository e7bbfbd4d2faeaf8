// The password change of the SSL VPN account: old password, new password and its
// confirmation, checked here, sent to the service and answered by a notice, the gateway's
// password policy or acceptance. exec() gives 1 after a change, 0 otherwise.
#pragma once

#include "basewidget.h"

class QLineEdit;

namespace Ui {
class ChangePwd;
}

class ChangePwd : public basewidget {
  Q_OBJECT

 public:
  explicit ChangePwd(QWidget* parent = nullptr);
  ~ChangePwd() override;

  void initValidator() override;
  void setLanguageText() override;
  void setToolTips() override;

  bool checkNotEmpty() const;
  bool checkConfirm() const;

  bool eventFilter(QObject* watched, QEvent* event) override;

  // The passwords do not outlive the dialog's run: the fields are emptied before exec() returns.
  void done(int result) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private slots:
  void on_pb_cancel_clicked();
  void on_pb_ok_clicked();

 private:
  void showNotice(const QString& text);
  void clearPolicyLabels();
  void clearFields();
  bool isField(const QObject* object) const;

  Ui::ChangePwd* ui;
};
