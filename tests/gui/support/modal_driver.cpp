#include "modal_driver.h"

#include <QApplication>
#include <QWidget>

ModalDriver::ModalDriver(const char* className, const QString& objectName, Action action, int limitMs)
    : className_(QString::fromLatin1(className)), objectName_(objectName), action_(std::move(action)) {
  connect(&timer_, &QTimer::timeout, this, &ModalDriver::poll);
  timer_.start(0);
  limit_.setSingleShot(true);
  connect(&limit_, &QTimer::timeout, &timer_, &QTimer::stop);
  limit_.start(limitMs);
}

void ModalDriver::poll() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr) return;
  const QString cls = QString::fromLatin1(modal->metaObject()->className());
  if (cls != className_ || modal->objectName() != objectName_) {
    lastSeen_ = cls + QLatin1Char(' ') + modal->objectName();
    return;
  }
  timer_.stop();
  limit_.stop();
  acted_ = true;
  action_(modal);
}
