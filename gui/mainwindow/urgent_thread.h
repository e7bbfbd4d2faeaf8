// The service-notification thread: reads "FAST" and hands each notification to the main
// window by a queued signal.
#pragma once

#include <QString>

#include "event_thread.h"

class UrgentThread : public EventThread {
  Q_OBJECT

 public:
  explicit UrgentThread(QObject* parent = nullptr);

 signals:
  void signal_Exit();
  void signal_UrgentLogout();
  void signal_VnicError();
  void signal_DhcpError();
  void signal_CnemRconn_Fail();
  void signal_UI_Show_Style(int showType, QString text);

 protected:
  void run() override;
};
