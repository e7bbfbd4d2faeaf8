#include "download_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "box_runner.h"
#include "ddm_log.h"
#include "language_setting.h"
#include "message_box.h"
#include "ui_dialog.h"
#include "update_plan.h"
#include "util_log.h"

namespace {

QString text(const char* key) { return LanguageSetting::getInstance()->getText(QLatin1String(key)); }

constexpr int kMaxFolderBytes = 260;
constexpr int kMaxRedirects = 10;
constexpr int kAutoCloseMs = 1000;
// Progress values are ints: larger totals are counted in steps of this many bytes.
constexpr qint64 kProgressScale = 1024;

}  // namespace

Dialog::Dialog(QWidget* parent) : QDialog(parent), ui(new Ui_Dialog), proxy(QNetworkProxy::NoProxy) {
  ui->setupUi(this);
  setLanguageText();
  ui->statusLabel->setWordWrap(true);
  ui->downloadButton->setDefault(true);
  ui->quitButton->setAutoDefault(false);
  setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
}

Dialog::~Dialog() {
  delete ui;
  delete progressDialog;
  delete manager;
  delete file;
}

void Dialog::setUrl(const QString& address) {
  urlText = address;
  url = QUrl(address, QUrl::TolerantMode);
}

void Dialog::setProxy(const QNetworkProxy& value) { proxy = value; }

void Dialog::setTargetPath(const QString& path) { targetPath = path; }

void Dialog::setLanguageText() {
  setWindowTitle(text("/UI_DOWNLOAD/UI_DOWNLOAD_TITLE"));
  ui->statusLabel->setText(text("/UI_DOWNLOAD/UI_DOWNLOAD_LABEL"));
  ui->downloadButton->setText(text("/UI_DOWNLOAD/UI_DOWNLOAD_OK"));
  ui->quitButton->setText(text("/UI_DOWNLOAD/UI_DOWNLOAD_CANCLE"));
}

void Dialog::setDownloadingText() {
  progressDialog->setWindowTitle(text("/UI_DOWNLOAD/UI_DOWNLOAD_DOWNLOADING_TITLE"));
  progressDialog->setLabelText(text("/UI_DOWNLOAD/UI_DOWNLOAD_DOWNLOADING"));
  progressDialog->setCancelButtonText(LanguageSetting::getInstance()->getGlobalText().CANCEL);
}

void Dialog::on_downloadButton_clicked() {
  QString path = targetPath;
  if (path.isEmpty()) {
    // Without the check's path: the address's own file name in the temporary folder.
    const QString folder = updateTempFolder() + QLatin1Char('/');
    if (folder.toLocal8Bit().size() > kMaxFolderBytes) return;
    QDir().mkpath(folder);
    QString name = QFileInfo(url.path(QUrl::FullyDecoded)).fileName();
    if (name.isEmpty()) name = QStringLiteral("Trelvio.zip");
    path = folder + name;
  }
  if (manager == nullptr) manager = new QNetworkAccessManager(this);
  file = new QFile(path);
  filePath = path;
  // Created anew, following no link: the updater runs what lands here.
  const int fd = createInstallerFile(path);
  // Unbuffered, so a failing write (a full disk) shows at the write that failed.
  if (fd < 0 || !file->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
    const QString error = fd < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : file->errorString();
    Util_WarningBox(text("/UI_DOWNLOAD/UI_DOWNLOAD_UNABLE_SAVE") + path + QLatin1Char(':') + error,
                    QStringLiteral("dialog"), 0xFFFFFFFFu);
    delete file;
    file = nullptr;
    return;
  }
  httpRequestAborted = false;
  writeFailed = false;
  redirects = 0;
  if (progressDialog == nullptr) {
    progressDialog = new QProgressDialog(this);
    // Reaching the maximum must not end its modal run: only the end of the request does.
    progressDialog->setAutoClose(false);
    progressDialog->setAutoReset(false);
    connect(progressDialog, &QProgressDialog::canceled, this, &Dialog::cancelDownload);
  }
  setDownloadingText();
  progressDialog->setValue(0);
  progressDialog->setFixedSize(320, 71);
  ui->downloadButton->setEnabled(false);
  startRequest(url);
}

void Dialog::startRequest(const QUrl& address) {
  QNetworkProxy::setApplicationProxy(proxy);
  if (manager == nullptr) return;
  QNetworkRequest request(address);
  // Redirects are followed here, each after the user agreed.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  reply = manager->get(request);
  if (reply == nullptr) return;
  connect(reply, &QNetworkReply::readyRead, this, &Dialog::httpReadyRead);
  connect(reply, &QNetworkReply::downloadProgress, this, &Dialog::updateDownloadProgesss);
  connect(reply, &QNetworkReply::finished, this, &Dialog::httpDownloadFinished);
  if (progressRunning || progressDialog == nullptr) return;
  progressRunning = true;
  close();
  progressDialog->setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
  progressDialog->exec();
  progressRunning = false;
}

void Dialog::httpReadyRead() {
  if (file == nullptr || reply == nullptr || writeFailed) return;
  const QByteArray data = reply->readAll();
  if (file->write(data) != data.size()) {
    // A full disk must not pass a cut installer: the download fails.
    writeFailed = true;
    Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_ERROR, QStringLiteral("[Dialog][write failed: ") + file->errorString() + "]");
    reply->abort();
  }
}

void Dialog::updateDownloadProgesss(qint64 bytesRead, qint64 totalBytes) {
  if (totalBytes <= 0 || httpRequestAborted || progressDialog == nullptr) return;
  const qint64 scale = totalBytes > INT32_MAX ? kProgressScale : 1;
  progressDialog->setMaximum(static_cast<int>(totalBytes / scale));
  progressDialog->setValue(static_cast<int>(bytesRead / scale));  // runs events: a reply may end here
}

void Dialog::dropFile() {
  if (file == nullptr) return;
  file->close();
  // A file opened by its descriptor is removed by its name.
  QFile::remove(filePath);
  delete file;
  file = nullptr;
}

void Dialog::httpDownloadFinished() {
  if (httpRequestAborted) {
    dropFile();
    if (reply != nullptr) {
      reply->deleteLater();
      reply = nullptr;
    }
    if (progressDialog != nullptr) progressDialog->hide();
    ui->downloadButton->setEnabled(true);
    reject();
    close();
    return;
  }
  if (reply == nullptr) return;
  const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
  const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
  const bool cut = reply->error() == QNetworkReply::NoError && target.isNull() && announced.isValid() &&
                   file != nullptr && file->size() != announced.toLongLong();
  if (reply->error() != QNetworkReply::NoError || writeFailed || cut) {
    const QString error = writeFailed ? file->errorString() : cut ? QStringLiteral("body shorter than announced") : reply->errorString();
    dropFile();
    ui->statusLabel->setText(text("/UI_DOWNLOAD/UI_DOWNLOAD_FAILED"));
    autoCloseMsgBox(text("/UI_DOWNLOAD/UI_DOWNLOAD_FAILED") + QLatin1Char(':') + error);
    commonEnd();
    return;
  }
  if (!target.isNull()) {
    const QUrl next = url.resolved(target.toUrl());
    // Downloaded code runs unchecked: a redirect never leaves verified https.
    const bool allowed = next.scheme() == QLatin1String("https") && ++redirects <= kMaxRedirects;
    if (allowed && Box_Show(QMessageBox::Question, this, text("/UI_DOWNLOAD/UI_DOWNLOAD_DOWNLOADING_TITLE"),
                            tr("Redirect to %1 ").arg(next.toString()), QMessageBox::Yes | QMessageBox::No) ==
                       QMessageBox::Yes) {
      url = next;
      reply->deleteLater();
      reply = nullptr;
      if (file != nullptr) {
        file->resize(0);
        file->seek(0);
      }
      startRequest(url);
      return;
    }
    if (!allowed) {
      Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_ERROR, QStringLiteral("[Dialog][redirect refused: ") + next.toString() + "]");
    }
    dropFile();
    commonEnd();
    return;
  }
  ui->statusLabel->setText(text("/UI_DOWNLOAD/UI_DOWNLOAD_SUCCESS"));
  accept();
  commonEnd();
}

void Dialog::commonEnd() {
  if (progressDialog != nullptr) progressDialog->hide();
  ui->downloadButton->setEnabled(true);
  if (reply != nullptr) {
    reply->deleteLater();
    reply = nullptr;
  }
  delete file;
  file = nullptr;
  if (manager != nullptr) {
    manager->deleteLater();
    manager = nullptr;
  }
  close();
}

void Dialog::cancelDownload() {
  ui->statusLabel->setText(text("/UI_DOWNLOAD/UI_DOWNLOAD_CANCLE_LABEL"));
  httpRequestAborted = true;
  if (reply != nullptr) reply->abort();
  ui->downloadButton->setEnabled(true);
  httpDownloadFinished();
}

void Dialog::autoCloseMsgBox(QString msgBoxInfo) {
  QMessageBox box(QMessageBox::Information, text("/UI_DOWNLOAD/UI_DOWNLOAD_TITLE"), msgBoxInfo, QMessageBox::Ok,
                  nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  QTimer timer(this);
  timer.setSingleShot(true);
  connect(&timer, &QTimer::timeout, &box, &QMessageBox::accept);
  timer.start(kAutoCloseMs);
  Box_Exec(box, QStringLiteral("dialog"));
}

void Dialog::on_quitButton_clicked() { close(); }
