// The first step of a fault report: has the system information written into the log
// folder, takes the user's description, shows the files on request, and on OK writes the
// description and hands over to the archive dialog.
#pragma once

#include "basewidget.h"

namespace Ui {
class BreakDownSubmit;
}

class BreakDownSubmit : public basewidget {
  Q_OBJECT

 public:
  explicit BreakDownSubmit(QWidget* parent = nullptr);
  ~BreakDownSubmit() override;

  void initUI() override;
  void setLanguageText() override;

 private slots:
  void on_tb_errorMsg_clicked();
  void on_pb_ok_clicked();
  void on_pb_cancel_clicked();

 private:
  Ui::BreakDownSubmit* ui;
};
