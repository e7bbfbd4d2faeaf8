// The browser plugin's request thread: reads "PLUF", records each event's type as the
// plugin state and hands each request to the main window by a queued signal.
#pragma once

#include "event_thread.h"
#include "plugin_login_fields.h"

class PluginThread : public EventThread {
  Q_OBJECT

 public:
  explicit PluginThread(QObject* parent = nullptr);

 signals:
  // The login event's user name, password and verification code.
  void signal_Plugin_Login(PluginLoginFields fields);
  void signal_Plugin_Logout();
  void signal_StartCNEM();
  void signal_StopCNEM();
  void signal_Plugin_HostCheck();
  void signal_Plugin_CacheClear(int flag);
  void signal_Plugin_Get_Info();
  void signal_Plugin_Urgent_Logout();

 protected:
  void run() override;
};
