// SIGTERM and SIGINT as a Qt signal in the GUI thread, so that a session's end (or the run
// script) ends the client through its orderly exit instead of killing it mid-way.
#pragma once

#include <QObject>

class QSocketNotifier;

class TerminationSignal : public QObject {
  Q_OBJECT

 public:
  // One per process; installs the handlers.
  explicit TerminationSignal(QObject* parent = nullptr);
  ~TerminationSignal() override;

 signals:
  void requested();

 private:
  QSocketNotifier* notifier_ = nullptr;
};
