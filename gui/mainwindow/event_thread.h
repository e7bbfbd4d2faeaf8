// The common loop of the two event threads: each blocks in its queue read, and is stopped
// by a flag and a wake packet, never terminated (a cancelled wait would keep its lock).
#pragma once

#include <QThread>

#include <condition_variable>
#include <mutex>

class EventThread : public QThread {
  Q_OBJECT

 public:
  // `queueName` is the queue the thread reads, into which stop() posts the wake packet.
  EventThread(const char* queueName, QObject* parent = nullptr);
  ~EventThread() override;

  // Sets the stop flag, wakes the read and waits at most 2 s for the loop to end (logged
  // when it does not). Safe to call again.
  void stop();

 protected:
  // Checked after each read and before acting on what it brought.
  bool stopRequested() const;
  // The one-second pause after each event, which stop() cuts short; false when it was cut.
  bool pauseOneSecond();

 private:
  const char* queueName_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
};
