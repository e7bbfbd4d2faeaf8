// Stands in for the AboutUI dialog until it is built: a small dialog saying so, with the
// signals the main window connects to.
#pragma once

#include "basewidget.h"
#include "ui_config_records.h"

class AboutUI : public basewidget {
  Q_OBJECT

 public:
  explicit AboutUI(QWidget* parent = nullptr);
};
