// Acts on a modal window while exec() blocks: a zero-delay timer watches
// QApplication::activeModalWidget() and runs the action once on the first modal window of
// exactly the given class and object name (every basewidget is named "basewidget"), never
// on whatever window happens to be modal.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QWidget;

class ModalDriver : public QObject {
  Q_OBJECT

 public:
  using Action = std::function<void(QWidget*)>;

  // Starts watching; gives up after `limitMs` without a match.
  ModalDriver(const char* className, const QString& objectName, Action action, int limitMs = 5000);

  bool acted() const { return acted_; }
  // The class and object name of the modal window seen last when none matched.
  QString lastSeen() const { return lastSeen_; }

 private:
  void poll();

  QString className_;
  QString objectName_;
  Action action_;
  QTimer timer_;
  QTimer limit_;
  bool acted_ = false;
  QString lastSeen_;
};
