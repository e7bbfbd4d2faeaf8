// Stands in for the ProfileInfoUI dialog until it is built: a small dialog saying so, with the
// signals the main window connects to.
#pragma once

#include "basewidget.h"
#include "ui_config_records.h"

class ProfileInfoUI : public basewidget {
  Q_OBJECT

 public:
  explicit ProfileInfoUI(QWidget* parent = nullptr);

 signals:
  void signal_newconnect(QString name, LINK_TYPE type);
  void signal_sendNewConnect(QString newName, QString oldName, LINK_TYPE type);
};
