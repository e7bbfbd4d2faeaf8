// The small modal dialog that asks for the dynamic token code the gateway demands during an
// SSL login. The code leaves only through signal_SendCodeStr, just before the dialog accepts;
// the dialog neither checks, trims, keeps nor logs it.
#pragma once

#include <QString>

#include "basewidget.h"

namespace Ui {
class DynamicTokenTodeDialog;
}

class DynamicTokenTodeDialog : public basewidget {
  Q_OBJECT

 public:
  explicit DynamicTokenTodeDialog(QWidget* parent = nullptr);
  ~DynamicTokenTodeDialog() override;

  bool eventFilter(QObject* watched, QEvent* event) override;
  void initUI() override;
  void setLanguageText() override;

 signals:
  void signal_SendCodeStr(QString codeStr);

 private slots:
  void on_pb_commit_clicked();

 private:
  Ui::DynamicTokenTodeDialog* ui;
};
