#include "single_application.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QWidget>

#include <memory>

namespace {
constexpr int kConnectWaitMs = 500;
constexpr int kDataWaitMs = 1000;
}  // namespace

SingleApplication::SingleApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // Never the shared temporary folder: another user could take the name there first.
  const QString runtimeFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  serverName_ = QDir(runtimeFolder).filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
  initLocalConnection();
}

SingleApplication::~SingleApplication() = default;

bool SingleApplication::isRunning() const { return running_; }

void SingleApplication::setMainWindow(QWidget* window) { mainWindow_ = window; }

QString SingleApplication::serverName() const { return serverName_; }

void SingleApplication::activateWindow() {
  if (mainWindow_ == nullptr) return;
  mainWindow_->show();
  mainWindow_->raise();
  mainWindow_->activateWindow();
}

void SingleApplication::initLocalConnection() {
  running_ = false;
  QLocalSocket socket;
  socket.connectToServer(serverName_, QIODevice::ReadWrite);
  if (socket.waitForConnected(kConnectWaitMs)) {
    running_ = true;
    return;
  }
  newLocalServer();
}

void SingleApplication::newLocalServer() {
  localServer_ = new QLocalServer(this);
  localServer_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(localServer_, &QLocalServer::newConnection, this, &SingleApplication::_newLocalConnection);
  if (localServer_->listen(serverName_)) return;
  // A name left by an instance that ended without closing it: nobody answered on it above.
  if (localServer_->serverError() == QAbstractSocket::AddressInUseError) {
    QLocalServer::removeServer(serverName_);
    localServer_->listen(serverName_);
  }
}

void SingleApplication::_newLocalConnection() {
  std::unique_ptr<QLocalSocket> socket(localServer_->nextPendingConnection());
  if (!socket) return;
  socket->waitForReadyRead(kDataWaitMs);
  socket.reset();
  activateWindow();
}
