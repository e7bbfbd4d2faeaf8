// Stands in for the ChangePwd dialog until it is built: a small dialog saying so, with the
// signals the main window connects to.
#pragma once

#include "basewidget.h"
#include "ui_config_records.h"

class ChangePwd : public basewidget {
  Q_OBJECT

 public:
  explicit ChangePwd(QWidget* parent = nullptr);
};
