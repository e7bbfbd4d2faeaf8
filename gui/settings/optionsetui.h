// The options dialog: start with the system, blocking of untrusted servers, the version
// check and the interface language. Apply switches the language at once and keeps the
// options in memory; Save also sends the configuration to the service.
#pragma once

#include "basewidget.h"

namespace Ui {
class OptionSetUI;
}

class OptionSetUI : public basewidget {
  Q_OBJECT

 public:
  explicit OptionSetUI(QWidget* parent = nullptr);
  ~OptionSetUI() override;

  void initUI() override;
  void setLanguageText() override;
  void setUIStyle() override;

 signals:
  // After Apply loaded the language file of the chosen language.
  void signal_languageChange();

 private slots:
  void on_pb_advancedCancel_clicked();
  void on_pb_advancedSave_clicked();
  void on_pb_advancedApply_clicked();
  void StartUp(bool checked);

 private:
  void initOptions();
  void initLanguageList();
  void applyLanguage(int languageId);

  Ui::OptionSetUI* ui;
};
