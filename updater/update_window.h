// The updater's only window: runs the client's installer silently one second after it is
// shown, paces a progress bar meanwhile and reports the outcome in the client's language.
#pragma once

#include <QMainWindow>
#include <QProcess>
#include <QString>

class QCloseEvent;
class QSettings;
class QTimer;
class updateThread;

namespace Ui {
class updateWindow;
}

class updateWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit updateWindow(QWidget* parent = nullptr);
  ~updateWindow() override;

  void setFlag(const QString& flag);
  // Keeps section 0 of the text (split at ";") as the installer path.
  void setInstallerArgument(const QString& argument);
  QString getText(const QString& key) const;
  void retranslate();

  // The pacing thread of the running update, for the program's end (it waits for it).
  updateThread* pacingThread() const { return thread_; }

 private slots:
  void on_updateButton_clicked();
  void startUpdateWindows();
  void updateFinished();
  void updateSlot(int x);
  void aotoMsgBox(QString msgBoxInfo);
  void closeEvent(QCloseEvent* event) override;

 private:
  void installerEnded(int exitCode, QProcess::ExitStatus status);
  void installerTimedOut();
  void endWithoutBox();

  Ui::updateWindow* ui_;
  QString installerPath_;
  QProcess* installer_ = nullptr;
  QSettings* language_ = nullptr;
  updateThread* thread_ = nullptr;
  QTimer* startTimer_ = nullptr;
  QTimer* installerLimit_ = nullptr;
  QString flag_;
  bool finished_ = false;
  int exitCode_ = -1;
  bool timedOut_ = false;
};
