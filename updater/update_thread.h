// The progress pacing thread: one step of the bar every 201 ms while the installer runs.
#pragma once

#include <QThread>

#include <atomic>

class updateThread : public QThread {
  Q_OBJECT

 public:
  explicit updateThread(QObject* parent = nullptr);
  ~updateThread() override;

  // Ends the pacing once the value has reached 50 (it climbs to 49 first), then 99.
  void stop();

 signals:
  void signal_updateProgress(int value);

 protected:
  void run() override;

 private:
  // Written by the window's thread, read by the pacing thread once a step.
  std::atomic<bool> stop_{false};
};
