#include "update_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStringList>
#include <QTimer>

#include <atomic>

#include "ddm_log.h"
#include "ui_updatewindow.h"
#include "update_box_runner.h"
#include "update_installer_path.h"
#include "update_log.h"
#include "update_paths.h"
#include "update_restore.h"
#include "update_thread.h"
#include "update_window_testing.h"

namespace {

constexpr int kStartDelayMs = 1000;
constexpr int kInstallerStartWaitMs = 30000;
constexpr int kExitSuccess = 4;
constexpr int kExit32On64 = 8;
constexpr int kExit64On32 = 9;
std::atomic<int> g_installerLimitMs{kUpdateInstallerLimitMs};

void logInfo(const char* text) { Update_WriteLog(DDM_MODULE_UPDATE, DDM_LEVEL_INFO, QString::fromLatin1(text)); }
void logWarn(const char* text) { Update_WriteLog(DDM_MODULE_UPDATE, DDM_LEVEL_WARN, QString::fromLatin1(text)); }

int languageIdentifier() {
  const std::string path = Update_SysconfigPath();
  if (path.empty()) return 0;
  QSettings sysconfig(QString::fromLocal8Bit(path.c_str()), QSettings::IniFormat);
  sysconfig.setIniCodec("UTF_8");
  // Missing or not a number: 0, a language no folder exists for.
  return sysconfig.value(QStringLiteral("/ADVANCED/ClientLanguageID")).toString().toInt();
}

}  // namespace

void updateTestingSetInstallerLimit(int milliseconds) {
  g_installerLimitMs = milliseconds > 0 ? milliseconds : kUpdateInstallerLimitMs;
}

updateWindow::updateWindow(QWidget* parent) : QMainWindow(parent, Qt::WindowFlags()), ui_(new Ui::updateWindow) {
  ui_->setupUi(this);
  ui_->progressBar->setValue(0);
  ui_->updateButton->hide();
  ui_->updateButton->setEnabled(false);

  startTimer_ = new QTimer(this);
  startTimer_->setInterval(kStartDelayMs);
  startTimer_->setSingleShot(true);
  connect(startTimer_, &QTimer::timeout, this, &updateWindow::on_updateButton_clicked);
  startTimer_->start();

  setWindowFlags((windowFlags() & ~Qt::WindowCloseButtonHint) | Qt::WindowStaysOnTopHint);
  setFont(QFont(QStringLiteral("Arial"), 10));
  const int identifier = languageIdentifier();

  const QString ownFolder = QCoreApplication::applicationDirPath();
  const QString clientFolder = ownFolder.left(ownFolder.lastIndexOf(QLatin1Char('/')));
  language_ = new QSettings(clientFolder + QStringLiteral("/language/") + QString::number(identifier) +
                                QStringLiteral("/l_UILabel.ini"),
                            QSettings::IniFormat);
  language_->setIniCodec("UTF_8");
  retranslate();
  finished_ = false;
}

updateWindow::~updateWindow() {
  delete ui_;
  delete language_;
}

void updateWindow::setFlag(const QString& flag) { flag_ = flag; }

void updateWindow::setInstallerArgument(const QString& argument) {
  installerPath_ = argument.split(QLatin1Char(';')).value(0);
}

QString updateWindow::getText(const QString& key) const { return language_->value(key).toString(); }

void updateWindow::retranslate() {
  setWindowTitle(getText(QStringLiteral("/UI_UPDATE/UI_UPDATE_TITLE")));
  ui_->label->setText(getText(QStringLiteral("/UI_UPDATE/UI_UPDATE_UPDATING")));
}

void updateWindow::on_updateButton_clicked() {
  logInfo("[update][win begin update.]");
  startUpdateWindows();
}

void updateWindow::endWithoutBox() {
  finished_ = true;
  close();
  QCoreApplication::quit();
}

void updateWindow::startUpdateWindows() {
  ui_->updateButton->setEnabled(false);
  logInfo("[update][system is WIN.]");
  if (!QFileInfo::exists(installerPath_)) {
    logWarn("[update failed][trelvio-win-XX.exe is not exists]");
    endWithoutBox();
    return;
  }
  // Only an installer the client downloaded into its private folder is started.
  if (!Update_InstallerPathAllowed(installerPath_, QString::fromLocal8Bit(Update_TempFolder().c_str()))) {
    logWarn("[update failed][installer path refused]");
    endWithoutBox();
    return;
  }
  logInfo("[update][trelvio-win-XX.exe is exists]");

  installer_ = new QProcess(this);
  // The installer runs silently: it reads nothing, and what it prints goes nowhere.
  installer_->setStandardInputFile(QProcess::nullDevice());
  installer_->setStandardOutputFile(QProcess::nullDevice());
  installer_->setStandardErrorFile(QProcess::nullDevice());
  connect(installer_, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
          &updateWindow::installerEnded);
  installer_->start(installerPath_, QStringList{QStringLiteral("/S")}, QIODevice::ReadWrite);

  thread_ = new updateThread();
  connect(thread_, &updateThread::signal_updateProgress, this, &updateWindow::updateSlot, Qt::QueuedConnection);
  thread_->start(QThread::InheritPriority);

  if (installer_->waitForStarted(kInstallerStartWaitMs)) {
    logInfo("[update][update process is started.]");
    installerLimit_ = new QTimer(this);
    installerLimit_->setSingleShot(true);
    connect(installerLimit_, &QTimer::timeout, this, &updateWindow::installerTimedOut);
    installerLimit_->start(g_installerLimitMs.load());
    return;
  }
  logWarn("[update failed][update process is not started.]");
  thread_->stop();
  finished_ = true;
  close();
  aotoMsgBox(getText(QStringLiteral("/UI_UPDATE/UI_UPDATE_ERROR_BREAK")));
  QCoreApplication::quit();
}

void updateWindow::installerTimedOut() {
  if (installer_ == nullptr || installer_->state() == QProcess::NotRunning) return;
  logWarn("[update failed][update process timed out.]");
  timedOut_ = true;
  installer_->kill();
}

void updateWindow::installerEnded(int exitCode, QProcess::ExitStatus status) {
  // A crash or a time-out counts as any other exit code: a damaged installation.
  exitCode_ = status == QProcess::NormalExit && !timedOut_ ? exitCode : -1;
  updateFinished();
}

void updateWindow::updateFinished() {
  if (installerLimit_ != nullptr) installerLimit_->stop();
  if (thread_ != nullptr) thread_->stop();
  finished_ = true;
  close();

  const char* line = "[update failed][Installation file damage.]";
  QString key = QStringLiteral("/UI_UPDATE/UI_UPDATE_ERROR_BREAK");
  bool restore = true;
  bool success = false;
  if (exitCode_ == kExitSuccess) {
    restore = false;
    success = true;
    key = flag_ == QLatin1String("Y") ? QStringLiteral("/UI_UPDATE/UI_UPDATE_SECCESS_PLUGIN")
                                      : QStringLiteral("/UI_UPDATE/UI_UPDATE_SECCESS");
    line = "[update seccess]";
  } else if (exitCode_ == kExit32On64) {
    key = QStringLiteral("/UI_UPDATE/UI_UPDATE_ERROR_64_32");
    line = "[update failed][You are attempting to run the 32-bit installer on a 64-bit version of Windows.]";
  } else if (exitCode_ == kExit64On32) {
    key = QStringLiteral("/UI_UPDATE/UI_UPDATE_ERROR_32_64");
    line = "[update failed][You are attempting to run the 64-bit installer on a 32-bit version of Windows.]";
  }
  if (restore) {
    // The folder in the file system's own encoding: Latin-1 would garble any other name.
    const QByteArray folder = QFile::encodeName(QCoreApplication::applicationDirPath());
    Update_RestoreBrowserAgent(folder.constData());
  }
  aotoMsgBox(getText(key));
  if (success) {
    logInfo(line);
  } else {
    logWarn(line);
  }
  QCoreApplication::quit();
}

void updateWindow::updateSlot(int x) {
  ui_->progressBar->setMaximum(100);
  ui_->progressBar->setValue(x);
}

void updateWindow::aotoMsgBox(QString msgBoxInfo) {
  QMessageBox box(QMessageBox::Information, getText(QStringLiteral("/UI_UPDATE/UI_UPDATE_TITLE")), msgBoxInfo,
                  QMessageBox::NoButton, nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  box.addButton(getText(QStringLiteral("/GLOBAL/OK")), QMessageBox::AcceptRole);
  UpdateBox_Exec(box);
}

void updateWindow::closeEvent(QCloseEvent* event) {
  if (!finished_) {
    event->ignore();
    return;
  }
  event->accept();
}
