#include "update_thread.h"

namespace {

constexpr int kStepMs = 201;
constexpr int kTop = 99;
constexpr int kLeastBeforeStop = 50;

}  // namespace

updateThread::updateThread(QObject* parent) : QThread(parent) {}

updateThread::~updateThread() = default;

void updateThread::stop() { stop_.store(true); }

void updateThread::run() {
  int value = 0;
  do {
    emit signal_updateProgress(value);
    ++value;
    QThread::msleep(kStepMs);
    if (value > kTop) value = kTop;
  } while (!(stop_.load() && value >= kLeastBeforeStop));
  emit signal_updateProgress(kTop);
}
