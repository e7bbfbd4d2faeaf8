// The browser plugin's request thread: reads "PLUF" and hands each request to the main
// window by a queued signal.
#pragma once

#include <QString>

#include "event_thread.h"

class PluginThread : public EventThread {
  Q_OBJECT

 public:
  explicit PluginThread(QObject* parent = nullptr);

 signals:
  // The login event's user name, password and verification code.
  void signal_Plugin_Login(QString userName, QString password, QString verifyCode);
  void signal_Plugin_Urgent_Logout();
  void signal_Plugin_Logout();
  void signal_StopCNEM();
  void signal_StartCNEM();
  void signal_Plugin_HostCheck();
  void signal_Plugin_CacheClear(int flag);
  void signal_Plugin_Get_Info();

 protected:
  void run() override;
};
