// The warning shown when the gateway's certificate is not trusted: go on anyway (exec()
// gives 1) or cancel (0). Its two link buttons open the options dialog on top of it and ask
// the main window for the help; both leave it open.
#pragma once

#include "basewidget.h"

namespace Ui {
class certificateDialog;
}

class certificateDialog : public basewidget {
  Q_OBJECT

 public:
  explicit certificateDialog(QWidget* parent = nullptr);
  ~certificateDialog() override;

  void setLanguageText() override;
  // Kept for its callers; the dialog needs nothing of theirs.
  void SetContext(void* context);

 signals:
  void signal_OpenHelp();
  // The options dialog opened from here switched the language.
  void signal_languageChange();

 private slots:
  void on_pb_ChangSetting_clicked();
  void on_pb_KeepSafe_clicked();
  void on_pb_CancleConnect_clicked();
  void on_pb_OpenHelp_clicked();

 private:
  Ui::certificateDialog* ui;
};
