// Stands in for the OptionSetUI dialog until it is built: a small dialog saying so, with the
// signals the main window connects to.
#pragma once

#include "basewidget.h"
#include "ui_config_records.h"

class OptionSetUI : public basewidget {
  Q_OBJECT

 public:
  explicit OptionSetUI(QWidget* parent = nullptr);

 signals:
  void signal_languageChange();
};
