// The installer download dialog: asks whether to download, then fetches the installer into
// the path the update check gives, through the proxy it gives, with a progress dialog. The
// caller judges the outcome by whether the installer file exists after exec(): failures,
// cancellations and declined redirects leave no file.
#pragma once

#include <QDialog>
#include <QNetworkProxy>
#include <QString>
#include <QUrl>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressDialog;
class Ui_Dialog;

class Dialog : public QDialog {
  Q_OBJECT

 public:
  explicit Dialog(QWidget* parent = nullptr);
  ~Dialog() override;

  void setUrl(const QString& address);
  void setProxy(const QNetworkProxy& proxy);
  // The one installer path the update check derived; the download writes nowhere else.
  void setTargetPath(const QString& path);

 public slots:
  void on_downloadButton_clicked();

 private slots:
  void on_quitButton_clicked();
  void httpReadyRead();
  void httpDownloadFinished();
  void updateDownloadProgesss(qint64 bytesRead, qint64 totalBytes);
  void cancelDownload();
  void autoCloseMsgBox(QString msgBoxInfo);

 private:
  friend class DialogTestAccess;

  void startRequest(const QUrl& address);
  void setLanguageText();
  void setDownloadingText();
  // Closes and removes the file, and forgets it.
  void dropFile();
  void commonEnd();

  Ui_Dialog* ui;
  QProgressDialog* progressDialog = nullptr;
  QUrl url;
  QNetworkAccessManager* manager = nullptr;
  QNetworkReply* reply = nullptr;
  QFile* file = nullptr;
  QNetworkProxy proxy;
  QString urlText;
  bool httpRequestAborted = false;
  QString targetPath;
  QString filePath;  // of the file being written
  bool writeFailed = false;
  int redirects = 0;
  bool progressRunning = false;
};
