// The application object: the QApplication that also keeps a second copy of the client
// from running. The channel is a local socket named after the program's file, in the
// user's own runtime folder, open to this user only.
#pragma once

#include <QApplication>
#include <QString>

class QLocalServer;
class QWidget;

class SingleApplication : public QApplication {
  Q_OBJECT

 public:
  SingleApplication(int& argc, char** argv);
  ~SingleApplication() override;

  // True when another instance answered within 500 ms.
  bool isRunning() const;
  // The window a later start raises; null raises nothing.
  void setMainWindow(QWidget* window);
  void activateWindow();
  // The channel's full path.
  QString serverName() const;

 private slots:
  void _newLocalConnection();

 private:
  void initLocalConnection();
  void newLocalServer();

  QWidget* mainWindow_ = nullptr;
  bool running_ = false;
  QLocalServer* localServer_ = nullptr;
  QString serverName_;
};
