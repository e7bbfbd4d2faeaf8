#include "event_thread.h"

#include <atomic>
#include <chrono>

#include "ddm_log.h"
#include "event_thread_testing.h"
#include "ui_wake.h"
#include "util_log.h"

namespace {
constexpr unsigned long kJoinWaitMs = 2000;
constexpr uint32_t kPauseMs = 1000;
std::atomic<uint32_t> g_pauseMs{kPauseMs};
}  // namespace

void eventThreadTestingSetPauseMs(uint32_t milliseconds) { g_pauseMs.store(milliseconds); }
void eventThreadTestingRestorePause() { g_pauseMs.store(kPauseMs); }

EventThread::EventThread(const char* queueName, QObject* parent) : QThread(parent), queueName_(queueName) {}

EventThread::~EventThread() { stop(); }

void EventThread::stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  requestInterruption();
  if (!isRunning()) return;
  Process_PostWakePacket(queueName_);
  if (!wait(kJoinWaitMs)) {
    Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_WARN,
                  QStringLiteral("[event thread stop][") + QLatin1String(queueName_) +
                      QStringLiteral(" reader did not end within 2 s]"));
  }
}

bool EventThread::stopRequested() const {
  std::lock_guard<std::mutex> guard(lock_);
  return stop_;
}

bool EventThread::pauseOneSecond() {
  std::unique_lock<std::mutex> guard(lock_);
  return !wake_.wait_for(guard, std::chrono::milliseconds(g_pauseMs.load()), [this] { return stop_; });
}
